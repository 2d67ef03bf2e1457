#pragma once
// Every undoable command of the page, for the windows and trackers that
// build them.
#include "page/model/SCom.h"          // SCom, SComEnd
#include "page/commands/SComFigure.h"    // pose, animation, library files, part colours
#include "page/commands/SComFlag.h"      // selection, visibility, frames, order, copy, duplicate
#include "page/commands/SComFlagDel.h"   // cut, delete, group, ungroup, frame membership, paste
#include "page/commands/SComInp.h"       // insertion from files and the clipboard
#include "page/commands/SComInput2D.h"   // drawn shapes and their adjustments
#include "page/commands/SComPlace.h"     // move, scale, turn, special handles, align, mirror, grid, page size
#include "page/commands/SComSetProp.h"   // property values, shape data, conversion to a picture
#include "page/model/SComs.h"         // the undo stack
