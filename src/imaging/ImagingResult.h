#pragma once
// Result codes of the image operations and image files: 0 (or a positive
// value) for success, negative for failure. The page view turns the negative
// codes into messages.
namespace imaging {

inline constexpr int kResultOk = 0;
inline constexpr int kResultNoMemory = -1;      // a work buffer could not be allocated
inline constexpr int kResultDiskFull = -8;      // writing a file failed: the disk or the folder is full
inline constexpr int kResultCannotOpen = -9;    // a file could not be opened (again)
inline constexpr int kResultCannotWrite = -12;  // saving or writing a file failed
inline constexpr int kResultBadFile = -14;      // a file did not read back as expected
inline constexpr int kResultBadImage = -15;     // no bitmap, or not the depth the operation needs
inline constexpr int kResultBadValue = -16;     // a size, factor or resolution out of range
// A picture past a bound the reader reads pictures to (it may be whole),
// a code for each bound, so that its message names it: the page's codes of
// the same numbers (PictureReadCode.h gives them for a reader's failure).
inline constexpr int kResultPicturePastScans = -51;   // a JPEG of more scans than it reads
inline constexpr int kResultPicturePastPasses = -52;  // a JPEG's scans passing over its blocks too often
inline constexpr int kResultPicturePastCanvas = -53;  // too wide a canvas left unpainted (a GIF's screen, a BMP's runs)
inline constexpr int kResultPicturePastParts = -54;   // more parts or blocks than it reads
// A file the user named was left alone (platform::SaveFileSafely). The
// package's, the GIF writer's, the facade's and the page's codes use the
// same numbers (detail::CodeOfRefusal): keep them equal.
inline constexpr int kResultRefusedLink = -44;    // its name is a link not to follow
inline constexpr int kResultChangedOnDisk = -45;  // another program changed it since it was read or saved
// Saved whole, then another file put at its name (SaveRefusal::kNameNotTaken).
inline constexpr int kResultNameNotTaken = -50;

}  // namespace imaging
