#include "page/KeptPicture.h"

#include <atomic>
#include <new>

namespace page {
namespace {

// The bytes every shape's kept picture takes.
std::atomic<std::size_t> keptBytes{0};

}  // namespace

const platform::Image* SKeptPicture::Find(const SKeptPictureKey& key) const {
  return !picture_.IsNull() && key == key_ ? &picture_ : nullptr;
}

void SKeptPicture::Keep(const SKeptPictureKey& key, const platform::Image& picture) {
  Forget();
  if (picture.IsNull() || picture.Bpp() != 32 ||
      static_cast<long long>(picture.Width()) * picture.Height() > kLargestPixels)
    return;
  const std::size_t bytes = picture.SizeBytes();
  // Room taken before the copy, so that threads keeping pictures at once
  // stay within it together.
  if (keptBytes.fetch_add(bytes) + bytes > kAllBytes) {
    keptBytes.fetch_sub(bytes);
    return;
  }
  try {
    picture_ = picture;
  } catch (const std::bad_alloc&) {
    picture_.Destroy();
  }
  if (picture_.SizeBytes() != bytes) {
    keptBytes.fetch_sub(bytes);
    picture_.Destroy();
    return;
  }
  key_ = key;
}

void SKeptPicture::Forget() {
  if (picture_.IsNull()) return;
  keptBytes.fetch_sub(picture_.SizeBytes());
  picture_.Destroy();
}

}  // namespace page
