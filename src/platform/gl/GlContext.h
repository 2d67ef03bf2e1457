#pragma once
// An OpenGL rendering context that draws into memory (no window): the colour
// buffer is a 32-bit image, top row first like every Image, so drawing code
// can go on with a Dc on the same pixels after GL has finished.
//
// Each thread that renders has one OSMesa context for the whole run; a
// GlContext is a surface (its buffer) that context is bound to in turn, so
// making one costs only its buffer, and render state and compiled shaders
// stay warm from one surface to the next. GL state belongs to the surface
// bound last: binding another surface starts it from the state of a new
// context (matrices, attributes, viewport and scissor over its buffer).
// Objects made by name (textures, display lists) live in the context, not
// the surface: their owner deletes them.
//
// OSMesa is loaded when the first context is made (GlLibrary.h); when it
// cannot be, Create refuses with the reason.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

namespace platform {

class GlContext {
 public:
  GlContext();
  ~GlContext();  // destroys the surface
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Makes a context with a width × height BGRA colour buffer and a depth
  // buffer of 32 bits, or 24 where 32 are not available. Replaces any
  // previous context. False with a reason in `error` (optional) on failure,
  // OSMesa not loading among them.
  bool Create(int width, int height, std::string* error = nullptr);
  // As Create, but the surface is bound only when it is first made current
  // (the thread's context is bound at once only the first time it is
  // used): the driver makes its own buffers again at the size of every
  // surface bound after one of another size, so a surface that only holds
  // a place until one of a render's size replaces it is best never bound.
  bool CreateUnbound(int width, int height, std::string* error = nullptr);
  void Destroy();
  bool IsValid() const;

  // Binds the context and its buffer to the calling thread.
  bool MakeCurrent();
  // Gives the context a new colour buffer of the new size (cleared) and
  // binds it; the depth buffer follows. False (context unchanged) when the
  // size is not valid or memory runs out.
  bool Resize(int width, int height);

  // Waits for drawing to end and puts the finished frame into Pixels().
  void Finish();
  // The colour buffer; read it after Finish(). Alpha is what GL wrote. A Dc
  // may draw on it after Finish(); it must not be recreated (use Resize).
  const Image& Pixels() const;
  Image& Pixels();

  int Width() const;
  int Height() const;
  int DepthBits() const;
  // GL_MAX_VIEWPORT_DIMS of the context, read when the thread's context
  // was first bound (this surface is made current only when it never was);
  // (0, 0) when there is no context.
  SIZE MaxViewportDims();

  // A number that changes whenever a context is bound to, or released from,
  // the calling thread (0 while none is bound): code that remembers GL state
  // to skip repeated calls can tell when its memory no longer describes the
  // context in use, even when the same context is bound again.
  static std::uint64_t CurrentBinding();
  // Whether some context is current on the calling thread.
  static bool AnyCurrent();
  // Leaves the calling thread without a current context.
  static void ReleaseCurrent();

  // Surfaces created while this is on (on the calling thread) bind the
  // thread's work context instead: a second context for renders at an
  // export's or a print's size, so the screen's context never changes to
  // those sizes and back (the driver keeps memory each time it does).
  static void MakeWorkSurfaces(bool on);
  // Destroys the thread's work context and all the driver holds for it;
  // every work surface must be gone. The next work surface makes it again.
  static void ReleaseWorkContext();

 private:
  bool Make(int width, int height, std::string* error, bool bind);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
