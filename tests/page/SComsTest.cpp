#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "PageTestSupport.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"

namespace {

using page::SComs;

// A command that writes what happens to it into a log; its Do or Undo can
// fail. A selection step is named by the selections it goes from and to
// ("ab": from a to b); it merges a step that starts where it ends.
class LogCom : public page::SCom {
 public:
  LogCom(std::string name, std::string& log, int doResult, int undoResult, bool changes = true,
         bool selection = false)
      : SCom(nullptr), name_(std::move(name)), log_(log), doResult_(doResult), undoResult_(undoResult),
        changes_(changes && !selection), selection_(selection) {}
  ~LogCom() override { log_ += "~" + name_ + " "; }
  int Do() override { return Note("do", doResult_); }
  int Redo() override { return Note("re", 0); }
  int Undo() override { return Note("un", undoResult_); }
  const std::string& Name() const { return name_; }
  bool ChangesPage() const override { return changes_; }
  bool IsSelectionStep() const override { return selection_; }
  bool ChangesNothing() const override { return selection_ && name_[0] == name_[1]; }
  bool MergeSelection(const SCom& later) override {
    const auto* next = dynamic_cast<const LogCom*>(&later);
    if (!selection_ || next == nullptr || !next->selection_ || next->name_[0] != name_[1]) return false;
    name_[1] = next->name_[1];
    return true;
  }

 private:
  int Note(const char* what, int result) {
    log_ += what + name_ + " ";
    return result;
  }
  std::string name_;
  std::string& log_;
  int doResult_;
  int undoResult_;
  bool changes_;
  bool selection_;
};

// The stack as text: names, "|" for group markers, "^" where current is.
std::string Layout(const SComs& stack) {
  std::string out;
  for (int i = 0; i <= stack.GetCount(); ++i) {
    if (i == stack.GetCurrent()) out += "^";
    if (i == stack.GetCount()) break;
    const auto* command = dynamic_cast<const LogCom*>(stack.GetCommand(i));
    out += command ? command->Name() : "|";
  }
  return out;
}

// Runs a script of steps on a stack: "xA" executes A ("xA!" one whose Do
// fails with -3, "xA?" one whose Undo fails with -5, "xA-" one that
// changes nothing the page file keeps), "@ab" executes a selection step
// from selection a to b, "c" closes the group, "u" undo,
// "r" redo, "b" rollback; "s" marks the page saved, "o" notes a change
// outside the stack, "i" a change in place of the last command. A step's
// non-zero result goes into the log as "=<code>". `marks` (optional)
// receives after each step 1 when the page is changed since saved, else 0.
void RunScript(SComs& stack, const std::string& script, std::string& log, std::string* marks = nullptr) {
  std::istringstream steps(script);
  std::string step;
  while (steps >> step) {
    int rc = 0;
    switch (step[0]) {
      case 'x': {
        const char last = step.back();
        const bool failDo = last == '!', failUndo = last == '?', same = last == '-';
        const std::string name = step.substr(1, step.size() - 1 - ((failDo || failUndo || same) ? 1 : 0));
        rc = stack.ExecuteCommand(std::make_unique<LogCom>(name, log, failDo ? -3 : 0, failUndo ? -5 : 0, !same));
        break;
      }
      case '@':
        if (step.size() != 3) FAIL() << "bad step " << step;
        rc = stack.ExecuteCommand(std::make_unique<LogCom>(step.substr(1), log, 0, 0, false, true));
        break;
      case 'c': stack.CloseCommandGroup(); break;
      case 'u': rc = stack.UndoGroup(); break;
      case 'r': rc = stack.RedoGroup(); break;
      case 'b': rc = stack.RollbackOpenGroup(); break;
      case 's': stack.MarkSaved(); break;
      case 'o': stack.NoteChangeOutside(); break;
      case 'i': stack.NoteChangedInPlace(stack.GetCommand(stack.GetCount() - 2)); break;
      default: FAIL() << "bad step " << step;
    }
    if (rc != 0) log += "=" + std::to_string(rc) + " ";
    if (marks != nullptr) *marks += stack.IsChangedSinceSaved() ? '1' : '0';
  }
}

TEST(SComs, SequencesOfActionsUndoRedoAndRollback) {
  struct Case {
    const char* what;
    int limit;
    const char* script;
    const char* log;
    const char* layout;
  };
  const Case cases[] = {
      {"undo at the start and redo at the end change nothing", 2, "u r xA c r", "doA ", "A|^"},
      {"limit 1: a new action drops the previous group", 1, "xA c xB c u", "doA doB ~A unB ", "^B|"},
      {"limit 1: nothing older can be undone", 1, "xA c xB c u u", "doA doB ~A unB ", "^B|"},
      {"limit 2: the third action drops the oldest group before it goes in", 2, "xA c xB c xC",
       "doA doB doC ~A ", "B|C^"},
      {"limit 2: two actions undo and redo whole", 2, "xA xB c xC c u u r", "doA doB doC unC unB unA reA reB ",
       "AB|^C|"},
      {"a failing second command: the first is undone and dropped", 2, "xA c xB xC! b",
       "doA doB doC ~C =-3 unB ~B ", "A|^"},
      {"a new action after undo cuts the redo tail", 2, "xA c xB c u xC c r", "doA doB unB doC ~B ", "A|C|^"},
      {"a close with nothing since the last marker makes no step", 2, "c c xA c c u u", "doA unA ", "^A|"},
      // Only groups that change the page count against the depth.
      {"selections never push an edit out", 1, "xA c xS- c xT- c u u u", "doA doS doT unT unS unA ", "^A|S|T|"},
      {"limit 2: the third change drops the oldest, the selections after it stay", 2, "xA c xB c xS- c xT- c xC",
       "doA doB doS doT doC ~A ", "B|S|T|C^"},
      {"selections before the oldest change go with it", 1, "xS- c xA c xB", "doS doA doB ~S ~A ", "B^"},
      {"a selection joining an action: the action's first change makes room", 1, "xA c xS- xB c u",
       "doA doS doB ~A unB unS ", "^SB|"},
      {"a failing undo stops the walk where it failed", 3, "xA xU? c u b", "doA doU unU =-5 ", "AU^|"},
      // A selection leaves its group open; Undo closes it first, so a later
      // failing action rolls back nothing and the stack stays sound.
      {"undo of an open group, then a failing action", 3, "xA c xS u xF! b", "doA doS unS doF ~F =-3 ", "A|^S|"},
      {"redo with an open group closes it and redoes nothing", 3, "xA c xS r u r", "doA doS unS reS ", "A|S|^"},
      // A run of selections between two changes is one step: each further
      // selection merges into it (and dies), closed or open.
      {"a run of selections is one step, undone to where it started", 2, "xA c @ab c @bc c @cd u u",
       "doA doab dobc ~bc docd ~cd unad unA ", "^A|ad|"},
      {"depth 1: a run never pushes the change out", 1, "xA c @ab c @bc c u u", "doA doab dobc ~bc unac unA ",
       "^A|ac|"},
      {"a run left open joins the next action", 2, "xA c @ab @bc xB c u", "doA doab dobc ~bc doB unB unac ",
       "A|^acB|"},
      {"a run closed by its action is opened again and joins the next one", 2, "xA c @ab c @bc xB c u u",
       "doA doab dobc ~bc doB unB unac unA ", "^A|acB|"},
      {"a change after a closed run starts a group of its own", 2, "xA c @ab c xB c u u", "doA doab doB unB unab ",
       "A|^ab|B|"},
      {"a selection in an action merges with the one before it", 2, "xA @ab @bc c u", "doA doab dobc ~bc unac unA ",
       "^Aac|"},
      {"the oldest change goes with the run before it", 1, "@ab c xA c @bc c xB", "doab doA dobc doB ~ab ~A ",
       "bc|B^"},
      {"a run back where it started is no step", 2, "xA c @ab @bc c @ca c u", "doA doab dobc ~bc doca ~aa ~ca unA ",
       "^A|"},
      {"a selection that changes nothing keeps the redo tail", 2, "xA c xB c u @aa c r", "doA doB unB doaa ~aa reB ",
       "A|B|^"},
      {"a selection cuts the redo tail", 2, "xA c xB c u @ab r", "doA doB unB doab ~B ", "A|ab|^"},
      {"undo and redo of an open run", 2, "xA c @ab u r", "doA doab unab reab ", "A|ab|^"},
      {"a failing action rolls back the run it joined", 2, "xA c @ab c @bc xF! b",
       "doA doab dobc ~bc doF ~F =-3 unac ~ac ", "A|^"},
      {"steps that do not merge stay apart", 2, "@ab @xy c u", "doab doxy unxy unab ", "^abxy|"},
  };
  pagetest::FatalThrows fatalThrows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log;
    {
      SComs stack(c.limit);
      ASSERT_NO_THROW(RunScript(stack, c.script, log));
      EXPECT_EQ(Layout(stack), c.layout);
      EXPECT_EQ(log, c.log);
      log.clear();
    }
  }
}

// The page is changed since saved exactly when the commands done differ
// from those done when it was saved, not counting commands that changed
// nothing the file keeps: undo back to the saved page clears the mark, and
// a saved page cut away with the redo tail or changed in place never comes
// back.
TEST(SComs, ThePageIsChangedSinceSavedByTheCommandsDone) {
  struct Case {
    const char* what;
    int limit;
    const char* script;
    const char* marks;  // after each step
  };
  const Case cases[] = {
      {"a new stack is the saved page", 3, "c", "0"},
      {"a change, its undo and redo", 3, "xA c u r", "1101"},
      {"only commands that change nothing", 3, "xS- c xT- xU- c u", "00000" "0"},
      {"a change among ones that change nothing", 3, "xS- xA c u", "0110"},
      {"saved after a change, then undo and redo", 3, "xA c s u r", "11" "0" "10"},
      {"an open group rolled back", 3, "xA c s xB b", "110" "10"},
      {"the saved page cut away with the redo tail", 3, "xA c s u xB c u", "110" "1" "111"},
      {"a change in place of the last command", 3, "xA c s i u r", "110" "1" "11"},
      {"a change outside the stack lasts until saved", 3, "xA c s o u r s", "110" "111" "0"},
      {"dropped groups: the oldest kept still undoes to the saved page", 2, "xA c s xB c xC c u u",
       "110" "11" "11" "1" "0"},
      {"dropped groups: saved at a group that was dropped", 1, "xA c xB c s xC c u", "11" "11" "0" "11" "0"},
      {"a failing command changes nothing", 3, "xA! xA- c", "000"},
  };
  pagetest::FatalThrows fatalThrows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log, marks;
    SComs stack(c.limit);
    ASSERT_NO_THROW(RunScript(stack, c.script, log, &marks));
    EXPECT_EQ(marks, c.marks) << log;
  }
}

TEST(SComs, CommandsDieOldestFirstWithTheStackAndAFailedOneAtOnce) {
  std::string log;
  {
    SComs stack(5);
    RunScript(stack, "xA c xB xC!", log);
    EXPECT_EQ(log, "doA doB doC ~C =-3 ");
    log.clear();
  }
  EXPECT_EQ(log, "~A ~B ");
}

TEST(SComs, LastGroupCommandOnlyAtAClosedGroupWithNothingUndone) {
  std::string log;
  SComs stack(5);
  EXPECT_EQ(stack.LastGroupCommand(), nullptr);
  RunScript(stack, "xA", log);
  EXPECT_EQ(stack.LastGroupCommand(), nullptr);  // the group is still open
  RunScript(stack, "c", log);
  const auto* last = dynamic_cast<const LogCom*>(stack.LastGroupCommand());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Name(), "A");
  RunScript(stack, "u", log);
  EXPECT_EQ(stack.LastGroupCommand(), nullptr);  // a property change after undo is a new command
  RunScript(stack, "r", log);
  EXPECT_NE(stack.LastGroupCommand(), nullptr);
}

TEST(SComs, TheDepthComesFromTheGlobalsAndStaysWithinOneToTwenty) {
  struct Case {
    int limit, expect;
  };
  page::PnGlobal& global = page::PnGlobal::Get();
  const int kept = global.undoLimit;
  for (const Case c : {Case{5, 5}, Case{0, 1}, Case{-3, 1}, Case{21, 20}, Case{1, 1}}) {
    global.undoLimit = c.limit;
    EXPECT_EQ(SComs().GetGroupLimit(), c.expect) << c.limit;
    EXPECT_EQ(SComs(c.limit).GetGroupLimit(), c.expect) << c.limit;
    // A page made now takes the depth too.
    page::SDoc doc;
    EXPECT_EQ(doc.Commands().GetGroupLimit(), c.expect);
  }
  global.undoLimit = kept;
}

TEST(SComs, TheDocumentRefusesNoCommand) {
  page::SDoc doc;
  EXPECT_EQ(doc.Execute(nullptr), -1);
  EXPECT_EQ(doc.Commands().GetCount(), 0);
}

}  // namespace
