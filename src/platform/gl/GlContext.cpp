#include "platform/gl/GlContext.h"

#include <atomic>
#include <utility>

#include "platform/gl/GlLibrary.h"
#include "platform/gl/detail/OsMesaApi.h"
#include "platform/process/Memory.h"

namespace platform {
namespace {

// Binding numbers are unique across threads; each thread knows its own.
std::atomic<std::uint64_t> lastBinding{0};
thread_local std::uint64_t currentBinding = 0;
// Every surface made gets a number of its own, never given again.
std::atomic<std::uint64_t> lastSurface{0};

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// What the driver takes of its own for a context (its state, and the
// shaders it compiles as it first draws: about 11 MiB measured drawing the
// standard figure), and for each pixel of a surface of another size than
// the last it was bound to (its colour buffer, which it copies into the
// surface's, and its depth buffer).
constexpr std::uint64_t kDriverContextBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kDriverBytesPerPixel = 8;

// The one OSMesa context of a thread that renders. Every GlContext is a
// surface bound to it in turn (OSMesa binds a context to buffers of any
// size), so render state and compiled shaders stay warm across surfaces.
// The context keeps the GL state of one surface at a time: when it is bound
// to another, the state goes back to what a new context has, so a surface
// never sees what another left. Kept for the thread's life: at exit the
// driver tears down what it made itself.
struct ThreadContext {
  OSMesaContext context = nullptr;
  int depthBits = 0;
  SIZE buffers{0, 0};  // the size of the driver's own buffers, made at a binding
  SIZE maxViewport{0, 0};  // read at the first binding
  std::uint64_t stateOf = 0;  // the surface whose state the context holds
  std::uint64_t current = 0;  // the surface bound now (0 none)

  bool Make() {
    if (context != nullptr) return true;
    if (!LoadOsMesa() || !TakeFromRoom(kDriverContextBytes)) return false;
    const detail::OsMesaApi& osMesa = detail::OsMesa();
    // 32 depth bits keep far scenes apart; not every OSMesa build offers them.
    int requestedDepth = 32;
    context = osMesa.createContextExt(OSMESA_BGRA, requestedDepth, 0, 0, nullptr);
    if (!context) {
      requestedDepth = 24;
      context = osMesa.createContextExt(OSMESA_BGRA, requestedDepth, 0, 0, nullptr);
    }
    depthBits = requestedDepth;
    return context != nullptr;
  }

  // The state of a new context: the attribute stacks' bottom entries hold
  // it (pushed when the context was first bound), the matrices are
  // identities, viewport and scissor cover the surface.
  void ResetState(int width, int height) {
    const GLenum modes[3] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
    const GLenum depths[3] = {GL_TEXTURE_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_MODELVIEW_STACK_DEPTH};
    for (int i = 0; i < 3; ++i) {
      glMatrixMode(modes[i]);
      GLint depth = 1;
      glGetIntegerv(depths[i], &depth);
      for (; depth > 1; --depth) glPopMatrix();
      glLoadIdentity();
    }
    GLint attributes = 1, clientAttributes = 1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &clientAttributes);
    for (; attributes > 1; --attributes) glPopAttrib();
    for (; clientAttributes > 1; --clientAttributes) glPopClientAttrib();
    glPopAttrib();
    glPopClientAttrib();
    SaveState();
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
  }

  static void SaveState() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  }
};

// Asks the room for what the driver makes when the context is bound to the
// target: nothing where it holds buffers of that size already.
bool AskRoomForBinding(const ThreadContext& shared, const Image& target) {
  if (shared.buffers.cx == target.Width() && shared.buffers.cy == target.Height()) return true;
  return TakeFromRoom(kDriverBytesPerPixel * static_cast<std::uint64_t>(target.Width()) *
                      static_cast<std::uint64_t>(target.Height()));
}

thread_local ThreadContext threadContext;
// The thread's second context, for the surfaces of renders at an export's
// or a print's size, made while work surfaces are asked for and destroyed
// with what the driver holds for them when the export ends. The driver
// keeps memory each time a context goes back to a size it had before, so
// the screen's surfaces never share a context with these.
thread_local ThreadContext workContext;
thread_local bool makingWorkSurfaces = false;

void DestroyThreadContext(ThreadContext& shared) {
  if (shared.context == nullptr) return;
  if (detail::OsMesa().getCurrentContext() == shared.context) GlContext::ReleaseCurrent();
  detail::OsMesa().destroyContext(shared.context);
  shared = ThreadContext{};
}

}  // namespace

struct GlContext::Impl {
  std::uint64_t surface = 0;  // 0 while not made
  bool work = false;          // bound to the thread's work context
  Image buffer;

  ThreadContext& Shared() const { return work ? workContext : threadContext; }

  bool Bind(Image& target) {
    ThreadContext& shared = Shared();
    if (!shared.Make() || !AskRoomForBinding(shared, target)) return false;
    const detail::OsMesaApi& osMesa = detail::OsMesa();
    // Drawing still on its way to another surface's pixels ends there
    // before the context takes this buffer.
    if (shared.current != 0 && shared.current != surface && osMesa.getCurrentContext() == shared.context) glFinish();
    if (!osMesa.makeCurrent(shared.context, target.Bits(), GL_UNSIGNED_BYTE, target.Width(), target.Height()))
      return false;
    currentBinding = ++lastBinding;
    shared.current = surface;
    shared.buffers = SIZE{target.Width(), target.Height()};
    // Row 0 of the buffer is the top of the frame, as in every Image.
    osMesa.pixelStore(OSMESA_Y_UP, 0);
    if (shared.stateOf == 0) {
      GLint depthBits = 0;
      glGetIntegerv(GL_DEPTH_BITS, &depthBits);
      if (depthBits > 0) shared.depthBits = depthBits;
      GLint dims[2] = {0, 0};
      glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
      shared.maxViewport = SIZE{dims[0], dims[1]};
      ThreadContext::SaveState();
      shared.stateOf = surface;
    } else if (shared.stateOf != surface) {
      shared.ResetState(target.Width(), target.Height());
      shared.stateOf = surface;
    }
    return true;
  }
};

GlContext::GlContext() : impl_(std::make_unique<Impl>()) {}

GlContext::~GlContext() { Destroy(); }

bool GlContext::Create(int width, int height, std::string* error) { return Make(width, height, error, true); }

bool GlContext::CreateUnbound(int width, int height, std::string* error) { return Make(width, height, error, false); }

bool GlContext::Make(int width, int height, std::string* error, bool bind) {
  Destroy();
  Image buffer;
  if (!buffer.Create(width, height, 32, true)) {
    SetError(error, "Cannot make a " + std::to_string(width) + " x " + std::to_string(height) + " GL buffer.");
    return false;
  }
  impl_->work = makingWorkSurfaces;
  std::string reason;
  if (!LoadOsMesa(&reason)) {
    SetError(error, reason);
    return false;
  }
  if (!impl_->Shared().Make()) {
    SetError(error, "OSMesa cannot make a rendering context.");
    return false;
  }
  impl_->surface = ++lastSurface;
  impl_->buffer = std::move(buffer);
  // The context's first binding reads what it offers and keeps the state
  // every surface starts from.
  if (!bind && impl_->Shared().stateOf != 0) return true;
  if (!impl_->Bind(impl_->buffer)) {
    Destroy();
    SetError(error, "OSMesa cannot bind the rendering context to its buffer.");
    return false;
  }
  return true;
}

void GlContext::Destroy() {
  if (impl_->surface == 0) return;
  if (impl_->Shared().current == impl_->surface && AnyCurrent()) ReleaseCurrent();
  impl_->surface = 0;
  impl_->buffer.Destroy();
}

bool GlContext::IsValid() const { return impl_->surface != 0; }

bool GlContext::MakeCurrent() { return IsValid() && impl_->Bind(impl_->buffer); }

bool GlContext::Resize(int width, int height) {
  if (!IsValid()) return false;
  Image buffer;
  if (!buffer.Create(width, height, 32, true) || !impl_->Bind(buffer)) {
    impl_->Bind(impl_->buffer);
    return false;
  }
  impl_->buffer = std::move(buffer);  // the pixels stay where they are
  return true;
}

void GlContext::Finish() {
  if (!IsValid()) return;
  if (impl_->Shared().current != impl_->surface || detail::OsMesa().getCurrentContext() != impl_->Shared().context) MakeCurrent();
  glFinish();
}

const Image& GlContext::Pixels() const { return impl_->buffer; }
Image& GlContext::Pixels() { return impl_->buffer; }

int GlContext::Width() const { return impl_->buffer.Width(); }
int GlContext::Height() const { return impl_->buffer.Height(); }
int GlContext::DepthBits() const { return IsValid() ? impl_->Shared().depthBits : 0; }

SIZE GlContext::MaxViewportDims() {
  if (!IsValid()) return SIZE{0, 0};
  if (impl_->Shared().stateOf == 0 && !MakeCurrent()) return SIZE{0, 0};
  return impl_->Shared().maxViewport;
}

std::uint64_t GlContext::CurrentBinding() { return currentBinding; }

// Before OSMesa is loaded no context can be current: asking does not load it.
bool GlContext::AnyCurrent() { return OsMesaLoaded() && detail::OsMesa().getCurrentContext() != nullptr; }

void GlContext::ReleaseCurrent() {
  if (OsMesaLoaded()) detail::OsMesa().makeCurrent(nullptr, nullptr, 0, 0, 0);
  currentBinding = 0;
  threadContext.current = 0;
  workContext.current = 0;
}

void GlContext::MakeWorkSurfaces(bool on) { makingWorkSurfaces = on; }

void GlContext::ReleaseWorkContext() { DestroyThreadContext(workContext); }

}  // namespace platform
