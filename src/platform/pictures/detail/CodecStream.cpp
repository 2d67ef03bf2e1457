#include "platform/pictures/detail/CodecStream.h"

#include <cstring>

namespace platform::detail {

qint64 CodecStream::readData(char* data, qint64 most) {
  qint64 done = 0;
  while (done < most) {
    const std::string_view given =
        GivenAt(read_, picture_, at_ + done, data + done, static_cast<std::size_t>(most - done));
    if (given.empty()) break;
    if (given.data() != data + done) std::memcpy(data + done, given.data(), given.size());
    done += static_cast<qint64>(given.size());
  }
  at_ += done;
  return done;
}

}  // namespace platform::detail
