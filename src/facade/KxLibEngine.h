#pragma once
// Starting and stopping the engine's process-wide services for the page,
// and the renderer choice every figure view is made with.
#include <cstddef>

namespace facade {

// Creates the engine preferences and the emergency memory reserve when
// they do not exist yet and registers the engine's object kinds (meshes,
// figures) with its reader, and lets the heap keep up to 64 MiB of freed
// memory for the next page (platform::KeepFreedHeapMemory) and the element
// pools up to 256 MiB of freed chunks, given back to the system lazily
// (platform::KeepFreedLargeBlocks). Answers 0.
// Called once at start-up, before any figure is made; a second call
// changes nothing.
int KxLibInitEngine();
// Readies what the first page of figures a process opens would otherwise
// pay for as it is read: `bytes` of the element pools' first chunks
// (within the bound above; the standard figure's meshes take about 8 MiB),
// their pages mapped and written now and given back to the system lazily
// like every kept chunk. For a worker thread once the program's window is
// up; any thread may call it, at any time after KxLibInitEngine. Answers
// the bytes readied.
std::size_t KxLibReadyForFirstPage(std::size_t bytes);
// Deletes the preferences and the reserve; a second call does nothing.
void KxLibExitEngine();
// The renderer switch handed to every figure view made afterwards. Only the
// OpenGL renderer (0) exists in this program: any other stored preference
// falls back to it, so an old settings file cannot stop the program.
void KxLibSetRendererMode(int mode);
int KxLibRendererMode();
// Whether figures can be drawn at all: false when the library that draws
// them cannot be loaded (the program tells the user so once). Their views
// then give no picture, which is no failure of memory.
bool KxLibCanDraw();

}  // namespace facade
