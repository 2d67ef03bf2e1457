// KxLibAnim: animation and pose files, and pose blends.
#include "facade/KxLibAnim.h"

#include <memory>
#include <new>

#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/figure/MPose.h"
#include "engine/scene/AnimList.h"
#include "facade/FacadeFiles.h"
#include "facade/FacadeResult.h"
#include "facade/FigureSnapshot.h"

namespace facade {

namespace {

// The one package member LoadAnimFile asks UnpackMember for; no other member of an animation
// package is looked at.
constexpr const char* kAnimationMember = "anim.Z4E";

}  // namespace

KxLibAnim::KxLibAnim() = default;

KxLibAnim::KxLibAnim(std::unique_ptr<engine::MAnim> animation, int objectIndex)
    : animation_(std::move(animation)), objectIndex_(objectIndex) {}

KxLibAnim::KxLibAnim(std::unique_ptr<FigureSnapshot> unanimated, int objectIndex)
    : unanimated_(std::move(unanimated)), objectIndex_(objectIndex) {}

KxLibAnim::~KxLibAnim() = default;
void KxLibAnim::SetStanding(std::unique_ptr<FigureSnapshot> standing) { standing_ = std::move(standing); }
KxLibAnim::KxLibAnim(KxLibAnim&&) noexcept = default;
KxLibAnim& KxLibAnim::operator=(KxLibAnim&&) noexcept = default;

void KxLibAnim::InitWithNewPose() { SetOwned(std::make_unique<engine::MPose>()); }

// The three owned kinds exclude one another: each SetOwned empties the other two, while the
// standing snapshot, object index and unit code stay as they were.
void KxLibAnim::SetOwned(std::unique_ptr<engine::MAnim> animation) {
  pose_.reset();
  unanimated_.reset();
  animation_ = std::move(animation);
}

void KxLibAnim::SetOwned(std::unique_ptr<engine::MPose> pose) {
  animation_.reset();
  unanimated_.reset();
  pose_ = std::move(pose);
}

// The folder lives outside GuardedRead so that it outlasts the lambda and the file opened inside
// it; the holder changes only after a full read, so a failed load keeps what it held and its unit
// code.
int KxLibAnim::LoadAnimFile(const std::string& path) {
  detail::ScopedFolder unpacked;
  return detail::GuardedRead([&]() -> int {
    bool diskFull = false;
    const std::optional<std::string> member = detail::UnpackMember(path, kAnimationMember, unpacked, &diskFull);
    // Only the disk-full flag separates -8 from -9.
    if (!member) return diskFull ? kFacadeDiskFull : kFacadeCannotRead;
    engine::QFile file(*member, platform::File::Mode::kRead);
    int unit = 0;
    std::unique_ptr<engine::MAnim> read(engine::MAnim::CreateFromFile(file, &unit));
    // TakeReadFailure clears the engine failure and answers -1 only when it was out of memory,
    // else -9.
    if (read == nullptr || EngineFailed() || file.HasReadDamage()) return TakeReadFailure();
    SetOwned(std::move(read));
    unitCode_ = unit;
    return kFacadeOk;
  });
}

int KxLibAnim::LoadPoseFile(const std::string& path) {
  // Without a pose from InitWithNewPose the file is not even opened.
  if (!pose_) return kFacadeFailed;
  std::unique_ptr<engine::QFile> file;
  try {
    // bad_alloc derives from std::exception, so its handler must come first for memory to answer
    // -1 rather than -9.
    file = std::make_unique<engine::QFile>(path, platform::File::Mode::kRead);
  } catch (const std::bad_alloc&) {
    return kFacadeFailed;
  } catch (const std::exception&) {
    return kFacadeCannotRead;
  }
  // Once open, a pose that cannot be read is a failed read of the pose:
  // the file is there, its bytes are not a pose.
  const int read = detail::GuardedRead([&]() -> int {
    pose_->ReadFrom(*file);
    if (EngineFailed() || file->HasReadDamage()) return TakeReadFailure();
    return kFacadeOk;
  });
  return read == kFacadeCannotRead ? kFacadeFailed : read;
}

int KxLibAnim::BlendPoses(const KxLibAnim& first, const KxLibAnim& second, double t) {
  if (!pose_ || first.pose_ == nullptr || second.pose_ == nullptr) return kFacadeFailed;
  // For t = 0.25 the pose is zeroed, then gets first × 0.75 and second × 0.25; the second add is
  // skipped once the first failed, and TakeEngineFailure clears the failure before answering -1.
  pose_->SetZero();
  pose_->AddWeighted(*first.pose_, 1.0 - t, 0.0);
  if (!EngineFailed()) pose_->AddWeighted(*second.pose_, t, 1.0 - t);
  return TakeEngineFailure() ? kFacadeFailed : kFacadeOk;
}

}  // namespace facade
