/*
 * Writes an animated GIF in three passes over numbered frame files, in a fixed order. Analyse
 * loads every frame to find the screen size and which frames carry alpha, and builds a colour
 * histogram from which one median-cut palette is made, its last entry kept for transparency.
 * Encode loads the frames again in batches sized to a memory budget, maps each to palette indexes
 * and LZW-compresses it into a kept image block. Write sends the header, the global table, the
 * loop block if asked, each frame's control and image blocks, the comment and the trailer through
 * WriteGifFile. The job runs this on its worker thread, and every pass checks the cancel flag
 * between frames.
 */
#include "imaging/gif/AnimGifWriter.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <vector>

#include "imaging/Utilities.h"
#include "imaging/detail/TrueColour.h"
#include "imaging/gif/CGifFormat.h"
#include "imaging/gif/CLzwCodec.h"
#include "imaging/gif/ColourQuantiser.h"
#include "imaging/gif/GifFile.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/InputState.h"
#include "platform/process/Memory.h"
#include "platform/text/Cp932.h"

namespace imaging {
namespace {

constexpr int kFirstFrameNumber = 1000;
constexpr std::size_t kMaxCommentBytes = 259;
constexpr int kMaxScreenSide = 0xFFFF;
constexpr std::uint8_t kDisposeToBackground = 0x08;

// The comment as stored: code page 932 bytes, cut to 259 bytes without
// splitting a two-byte character. False when the text has no such form.
bool StoredComment(const std::string& text, std::string& out) {
  std::optional<std::string> bytes = platform::Utf8ToCp932(text);
  if (!bytes) return false;
  std::size_t keep = 0;
  while (keep < bytes->size()) {
    const auto lead = static_cast<unsigned char>((*bytes)[keep]);
    // Code page 932 lead bytes 0x81–0x9F and 0xE0–0xFC start two-byte characters. With 258 bytes
    // kept and a two-byte character next, 258 + 2 > 259, so the cut falls at 258 rather than
    // inside the character.
    const std::size_t width = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    if (keep + width > kMaxCommentBytes) break;
    keep += width;
  }
  out = bytes->substr(0, keep);
  return true;
}

// One frame in the form the mapping reads: 32 bits with alpha; the alpha is
// the file's own for frames that carry it, else 255.
struct LoadedFrame {
  platform::Image image;
  bool transparent = false;
};

bool LoadFrame(const AnimGifWriter& job, const std::string& path, LoadedFrame& out) {
  platform::Image file;
  // A job-supplied loader replaces the platform codec, so the same path can read frames from
  // elsewhere.
  const bool loaded = job.loadFrame ? job.loadFrame(path, file) : platform::LoadImageFile(path, file);
  if (!loaded || file.IsNull()) return false;
  // GIF sizes are 16-bit fields, and EncodeFrame and WriteScreen cast them to uint16, so larger
  // frames are refused here.
  if (file.Width() > kMaxScreenSide || file.Height() > kMaxScreenSide) return false;
  // Only a 32-bit image flagged with alpha counts as transparent; every other frame is mapped
  // fully opaque.
  out.transparent = file.Bpp() == 32 && file.HasAlpha();
  return detail::CopyToTrueColour(file, out.image);
}

// Palette size for t distinct colours plus the reserved transparent entry,
// and the matching table size exponent.
void PaletteSizeFor(int distinct, int& size, int& bits) {
  // The +1 is the reserved transparent entry. For 5 colours, 6 are needed: bits 3, size 8. For 0
  // colours, size 2. From 256 colours up, bits stop at 8 and size at 256.
  const int needed = distinct + 1;
  bits = 1;
  while (bits < 8 && (1 << bits) < needed) ++bits;
  size = 1 << bits;
}

class AnimationEncoder {
 public:
  AnimationEncoder(AnimGifWriter& job, int frameCount, const std::string& folder)
      : job_(job), frameCount_(frameCount), frames_(static_cast<std::size_t>(frameCount)) {
    for (int i = 0; i < frameCount; ++i) paths_.push_back(AnimGifFramePath(folder, i));
  }

  // Reads every frame once: the screen size, which frames are transparent,
  // and the shared palette.
  bool Analyse() {
    ColourHistogram histogram;
    for (int i = 0; i < frameCount_; ++i) {
      LoadedFrame frame;
      // Any unreadable frame ends the pass; WriteAnimatedGif then reports cancellation or failure
      // by the flag alone.
      if (Cancelled() || !LoadFrame(job_, paths_[Index(i)], frame)) return false;
      screenWidth_ = std::max(screenWidth_, frame.image.Width());
      screenHeight_ = std::max(screenHeight_, frame.image.Height());
      frames_[Index(i)].transparent = frame.transparent;
      // Transparent pixels of frames with alpha are left out, so they take no palette room.
      histogram.CountColours(frame.image, false, frame.transparent);
      SetProgress(12.0 / frameCount_ * (i + 1) + 5);
    }
    int bits = 1;
    PaletteSizeFor(histogram.CountDistinct(), paletteSize_, bits);
    // The GIF minimum LZW code size is 2, so a two-entry palette still codes with 2 bits.
    codeSize_ = std::max(bits, 2);
    MedianCutPalette(histogram, palette_, paletteSize_, kQuantizeReserveLast);
    return !Cancelled();
  }

  // Maps and compresses the frames, a batch at a time.
  bool Encode() {
    SetProgress(20);
    // Opaque frames may use every entry, including the reserved one, since their control block
    // sets no transparency.
    const std::unique_ptr<ColourGrid> opaqueGrid = BuildColourGrid(palette_, paletteSize_);
    // This grid leaves out the reserved last entry, so an opaque pixel of a transparent frame can
    // never land on the transparent index.
    const std::unique_ptr<ColourGrid> transparentGrid = BuildColourGrid(palette_, paletteSize_ - 1);
    // An unknown amount of free memory gives a budget of 0, which the clamp below turns into
    // batches of one frame.
    const std::uint64_t budget = job_.memoryBudget ? job_.memoryBudget : platform::AvailableMemory().value_or(0) / 4 * 3;
    // Each batch slot is planned as a full screen of 32-bit pixels; the +1 keeps the divisor above
    // zero.
    const std::uint64_t frameBytes = std::uint64_t(screenWidth_) * std::uint64_t(screenHeight_) * 4 + 1;
    // For example, a budget of 1,000,000,000 bytes and a 1000 x 1000 screen (4,000,001 bytes) give
    // 249 frames per batch, clamped to the frame count.
    const int batch = static_cast<int>(std::clamp<std::uint64_t>(budget / frameBytes, 1, std::uint64_t(frameCount_)));
    for (int first = 0; first < frameCount_; first += batch) {
      const int end = std::min(frameCount_, first + batch);
      std::vector<LoadedFrame> loaded(static_cast<std::size_t>(end - first));
      for (int i = first; i < end; ++i)
        if (Cancelled() || !LoadFrame(job_, paths_[Index(i)], loaded[Index(i - first)])) return false;
      for (int i = first; i < end; ++i) {
        LoadedFrame& frame = loaded[Index(i - first)];
        // This is set again from the reload, so the control block matches the pixels actually
        // mapped.
        frames_[Index(i)].transparent = frame.transparent;
        EncodeFrame(frame, frame.transparent ? *transparentGrid : *opaqueGrid, frames_[Index(i)].block);
        // Each image is freed as soon as its block is made, so a batch shrinks while it is still
        // being encoded.
        frame.image.Destroy();
        SetProgress(70.0 / frameCount_ * (i + 1) + 20);
        if (Cancelled()) return false;
      }
    }
    return true;
  }

  int Write(const std::string& outputPath, const std::string& comment, bool looping, int delay) {
    return WriteGifFile(outputPath, [&](platform::File& file) {
      GifBytes bytes;
      WriteScreen(bytes, looping);
      file.Write(bytes.data(), bytes.size());
      for (int i = 0; i < frameCount_; ++i) {
        bytes.clear();
        WriteFrame(bytes, frames_[Index(i)], delay);
        file.Write(bytes.data(), bytes.size());
        SetProgress(90 + 8.0 / frameCount_ * (i + 1));
        // Answering false stops WriteGifFile part way.
        if (Cancelled()) return false;
      }
      bytes.clear();
      CGifFormat::CommentBlock note;
      note.text = comment;
      note.Write(bytes);
      bytes.push_back(CGifFormat::kTrailer);
      file.Write(bytes.data(), bytes.size());
      return true;
    });
  }

  bool Cancelled() const { return job_.cancelFlag.load() != 0; }

 private:
  struct Frame {
    bool transparent = false;
    CGifFormat::ImageBlock block;
  };

  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
  void SetProgress(double value) { job_.progress.store(static_cast<std::int32_t>(value)); }

  void EncodeFrame(const LoadedFrame& frame, const ColourGrid& grid, CGifFormat::ImageBlock& block) const {
    const int w = frame.image.Width(), h = frame.image.Height();
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Transparent frames use the last palette entry as their transparent index; -1 maps every
    // pixel to a colour.
    const int transparentIndex = frame.transparent ? paletteSize_ - 1 : -1;
    if (job_.diffuse)
      MapDiffused(frame.image, indexes.data(), palette_, paletteSize_, transparentIndex, &grid);
    else
      MapNearest(frame.image, indexes.data(), palette_, paletteSize_, transparentIndex, &grid);
    block.width = static_cast<std::uint16_t>(w);
    block.height = static_cast<std::uint16_t>(h);
    block.codeSize = static_cast<std::uint8_t>(codeSize_);
    const std::vector<std::uint8_t> codes = LzwEncode(indexes.data(), indexes.size(), codeSize_);
    block.data.Split(codes.data(), codes.size());
  }

  void WriteScreen(GifBytes& out, bool looping) const {
    GifHeader header;
    header.width = static_cast<std::uint16_t>(screenWidth_);
    header.height = static_cast<std::uint16_t>(screenHeight_);
    header.packed = 0xF0;
    header.SetTableSize(paletteSize_);
    header.Write(out);
    CGifFormat::GifColorTable table;
    table.count = paletteSize_;
    std::copy(palette_.begin(), palette_.end(), table.entries.begin());
    table.Write(out, paletteSize_);
    if (!looping) return;
    CGifFormat::ApplicationBlock loop;
    loop.identifier = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E'};
    loop.authentication = {'2', '.', '0'};
    const std::uint8_t forever[3] = {0x01, 0x00, 0x00};
    loop.data.Split(forever, sizeof forever);
    loop.Write(out);
  }

  void WriteFrame(GifBytes& out, const Frame& frame, int delay) const {
    CGifFormat::GraphicControlBlock control;
    // Every frame is disposed to the background. The transparency bit is set only for frames that
    // carry alpha.
    control.flags = static_cast<std::uint8_t>(kDisposeToBackground | (frame.transparent ? 1 : 0));
    // Delays outside 0..65535 hundredths are clamped to fit the 16-bit field.
    control.delay = static_cast<std::uint16_t>(std::clamp(delay, 0, 0xFFFF));
    // The index is written for every frame, but without the transparency bit it has no effect.
    control.transparentIndex = static_cast<std::uint8_t>(paletteSize_ - 1);
    control.Write(out);
    frame.block.Write(out);
  }

  AnimGifWriter& job_;
  int frameCount_;
  std::vector<std::string> paths_;
  std::vector<Frame> frames_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  int paletteSize_ = 2;
  int codeSize_ = 2;
  Palette palette_;
};

}  // namespace

std::string AnimGifFramePath(const std::string& folder, int index) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return platform::JoinPath(base, std::to_string(kFirstFrameNumber + index) + ".png");
}

int WriteAnimatedGif(AnimGifWriter& job, const std::string& outputPath, const std::string& frameFolder,
                     int frameCount, const std::string& comment, bool looping, int delay) {
  std::string storedComment;
  // No thread work or file is started for an empty frame count or a comment with no code page 932
  // form.
  if (frameCount < 1 || !StoredComment(comment, storedComment)) return kGifCannotCreate;
  try {
    job.progress.store(5);
    AnimationEncoder encoder(job, frameCount, frameFolder);
    if (!encoder.Analyse() || !encoder.Encode()) return encoder.Cancelled() ? kGifCancelled : kGifCannotCreate;
    const int written = encoder.Write(outputPath, storedComment, looping, delay);
    job.progress.store(99);
    return written;
  } catch (const std::bad_alloc&) {
    return job.cancelFlag.load() ? kGifCancelled : kGifCannotCreate;
  }
}

// ---- the job ---------------------------------------------------------------

AnimGifWriter::~AnimGifWriter() {
  // A running worker is cancelled and joined, so the thread never outlives the fields it reads.
  if (worker_.joinable()) {
    cancelFlag.store(1);
    worker_.join();
  }
}

void AnimGifWriter::Start(const std::string& output, const std::string& folder, int frames, const std::string& text,
                          bool loop, int delayHundredths) {
  // The previous worker must finish before the fields it reads are replaced, and the flags are
  // reset before the new thread can see them.
  Wait();
  outputPath = output;
  frameFolder = folder;
  frameCount = frames;
  comment = text;
  looping = loop;
  delay = delayHundredths;
  progress.store(0);
  doneFlag.store(0);
  result.store(0);
  cancelFlag.store(0);
  worker_ = std::thread(&AnimGifWriter::AnimGifWriterThread, this);
}

void AnimGifWriter::Wait() {
  if (worker_.joinable()) worker_.join();
}

void AnimGifWriter::RunWithProgress(const std::string& output, const std::string& folder, int frames,
                                    const std::string& text, bool loop, int delayHundredths,
                                    const ProgressDialog& dialog) {
  // Ctrl held when the export starts asks for error diffusion.
  diffuse = PnUtilIsKeyDown(platform::VK_CONTROL);
  Start(output, folder, frames, text, loop, delayHundredths);
  if (dialog) dialog(*this);
  while (doneFlag.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cancelFlag.store(1);
  Wait();
}

int AnimGifWriter::AnimGifWriterThread(AnimGifWriter* job) {
  job->progress.store(0);
  job->result.store(WriteAnimatedGif(*job, job->outputPath, job->frameFolder, job->frameCount, job->comment,
                                     job->looping, job->delay));
  // The done flag is set after the result is stored, so a thread that sees doneFlag at 1 reads the
  // final result.
  job->doneFlag.store(1);
  return 0;
}

}  // namespace imaging
