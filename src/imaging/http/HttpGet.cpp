#include "imaging/http/HttpGet.h"

#include <memory>
#include <optional>
#include <string_view>

#include "imaging/http/CurlLibrary.h"

namespace imaging {
namespace {

using Clock = std::chrono::steady_clock;

// How often the transfer loop looks at the cancel flag and the timeouts
// while libcurl has nothing to do.
constexpr int kPollMilliseconds = 20;
constexpr long kMaxRedirects = 10;

struct EasyDeleter {
  void operator()(CURL* easy) const { Curl()->easyCleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { Curl()->multiCleanup(multi); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// State of one transfer, shared by the libcurl callbacks and the loop.
class Transfer {
 public:
  Transfer(CURL* easy, HttpReceiver& receiver) : easy_(easy), receiver_(receiver) {}

  bool opened() const { return opened_; }
  bool stopped() const { return stopped_; }
  Clock::time_point lastActivity() const { return lastActivity_; }
  void MarkActivity() { lastActivity_ = Clock::now(); }
  // Bytes of the head and body received so far.
  std::int64_t received() const { return received_; }

  // Hands the final answer's head to the receiver; false stops the transfer.
  bool Open() {
    opened_ = true;
    HttpHead head;
    Curl()->easyGetinfo(easy_, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    if (Curl()->easyGetinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
      head.contentLength = length;
    if (!receiver_.OnOpen(head)) stopped_ = true;
    return !stopped_;
  }

  static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    self.MarkActivity();
    self.received_ += static_cast<std::int64_t>(n);
    if (self.opened_) return n;  // trailers of a chunked body
    const std::string_view line(data, n);
    if (StartsWithNoCase(line, "http/")) {
      self.headHasLocation_ = false;  // a new answer begins
    } else if (StartsWithNoCase(line, "location:")) {
      self.headHasLocation_ = true;
    } else if (line == "\r\n" || line == "\n") {
      long status = 0;
      Curl()->easyGetinfo(self.easy_, CURLINFO_RESPONSE_CODE, &status);
      // Interim answers and redirects that libcurl follows are not the answer.
      if (status < 200 || (status / 100 == 3 && self.headHasLocation_)) return n;
      if (!self.Open()) return 0;
    }
    return n;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    self.MarkActivity();
    self.received_ += static_cast<std::int64_t>(n);
    if (!self.opened_ && !self.Open()) return 0;
    if (!self.receiver_.OnPiece(data, n)) {
      self.stopped_ = true;
      return 0;
    }
    return n;
  }

 private:
  CURL* easy_;
  HttpReceiver& receiver_;
  bool opened_ = false;
  bool stopped_ = false;
  bool headHasLocation_ = false;
  Clock::time_point lastActivity_ = Clock::now();
  std::int64_t received_ = 0;
};

// The rate bound: the bytes counted at the start of the current window.
class RateWindow {
 public:
  // Starts the first window now.
  void Start(Clock::time_point now, std::int64_t received) {
    started_ = true;
    windowStart_ = now;
    windowBytes_ = received;
  }
  // False when a whole window passed with fewer bytes than the bound asks.
  bool Keeps(const HttpTimeouts& timeouts, Clock::time_point now, std::int64_t received) {
    if (!started_ || timeouts.rateWindow.count() <= 0 || now - windowStart_ < timeouts.rateWindow) return true;
    if (received - windowBytes_ < timeouts.rateBytes) return false;
    Start(now, received);
    return true;
  }

 private:
  bool started_ = false;
  Clock::time_point windowStart_{};
  std::int64_t windowBytes_ = 0;
};

void Configure(CURL* easy, const std::string& url, const HttpTimeouts& timeouts, Transfer& transfer) {
  Curl()->easySetopt(easy, CURLOPT_URL, url.c_str());
  // Library index files name the URLs: never let one read a local file.
  Curl()->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl()->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl()->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  Curl()->easySetopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  Curl()->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM
  Curl()->easySetopt(easy, CURLOPT_USERAGENT, "Pennet");
  Curl()->easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  Curl()->easySetopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeaderLine);
  Curl()->easySetopt(easy, CURLOPT_HEADERDATA, &transfer);
  Curl()->easySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  Curl()->easySetopt(easy, CURLOPT_WRITEDATA, &transfer);
}

std::optional<CURLcode> TakeResult(CURLM* multi) {
  int left = 0;
  while (CURLMsg* msg = Curl()->multiInfoRead(multi, &left)) {
    if (msg->msg == CURLMSG_DONE) return msg->data.result;
  }
  return std::nullopt;
}

// How the transfer loop ended: libcurl's result, or one of its own bounds.
struct Ending {
  enum Kind { kCurl, kCancelled, kTooSlow } kind = kCurl;
  CURLcode code = CURLE_OK;
};

HttpOutcome Classify(const Ending& ending, Transfer& transfer) {
  if (transfer.stopped()) return HttpOutcome::kStopped;
  if (ending.kind == Ending::kCancelled) return HttpOutcome::kCancelled;
  if (ending.kind == Ending::kTooSlow) return HttpOutcome::kTooSlow;
  const CURLcode code = ending.code;
  if (code == CURLE_OK) {
    // Every final answer passes the end of its head; this is only a guard.
    if (!transfer.opened() && !transfer.Open()) return HttpOutcome::kStopped;
    return HttpOutcome::kComplete;
  }
  if (transfer.opened()) return HttpOutcome::kReadFailed;  // includes a body cut short
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY)
    return HttpOutcome::kNameNotResolved;
  return HttpOutcome::kOpenFailed;
}

// Runs the transfer until libcurl finishes it, the cancel flag is set or a
// bound passes, and answers how it ended.
Ending Drive(CURLM* multi, CURL* easy, const HttpTimeouts& timeouts, const std::atomic<std::uint8_t>* cancel,
             Transfer& transfer) {
  const Clock::time_point start = Clock::now();
  bool connected = false;
  RateWindow rate;
  for (;;) {
    int running = 0;
    if (Curl()->multiPerform(multi, &running) != CURLM_OK) return {Ending::kCurl, CURLE_FAILED_INIT};
    if (auto code = TakeResult(multi)) return {Ending::kCurl, *code};
    if (cancel && cancel->load() != 0) return {Ending::kCancelled};

    const Clock::time_point now = Clock::now();
    if (!connected) {
      // The silence bound counts from the moment a connection stands; until
      // then libcurl's connect timeout applies, and this loop allows it the
      // silence bound on top as a backstop.
      curl_off_t connectTime = 0;
      Curl()->easyGetinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
      if (connectTime > 0) {
        connected = true;
        transfer.MarkActivity();
        rate.Start(now, transfer.received());
      }
    }
    const auto silenceBound = connected ? timeouts.stall : timeouts.connect + timeouts.stall;
    if (timeouts.stall.count() > 0 && now - transfer.lastActivity() > silenceBound)
      return {Ending::kCurl, CURLE_OPERATION_TIMEDOUT};
    if (timeouts.total.count() > 0 && now - start > timeouts.total) return {Ending::kCurl, CURLE_OPERATION_TIMEDOUT};
    if (!rate.Keeps(timeouts, now, transfer.received())) return {Ending::kTooSlow};
    Curl()->multiPoll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
}

}  // namespace

HttpOutcome HttpGet(const std::string& url, const HttpTimeouts& timeouts,
                    const std::atomic<std::uint8_t>* cancel, HttpReceiver& receiver) {
  // Curl() stays valid once it answered a library.
  if (Curl() == nullptr) return HttpOutcome::kOpenFailed;
  EasyHandle easy(Curl()->easyInit());
  MultiHandle multi(Curl()->multiInit());
  if (!easy || !multi) return HttpOutcome::kOpenFailed;
  Transfer transfer(easy.get(), receiver);
  Configure(easy.get(), url, timeouts, transfer);
  if (Curl()->multiAddHandle(multi.get(), easy.get()) != CURLM_OK) return HttpOutcome::kOpenFailed;

  const Ending ending = Drive(multi.get(), easy.get(), timeouts, cancel, transfer);
  Curl()->multiRemoveHandle(multi.get(), easy.get());
  return Classify(ending, transfer);
}

}  // namespace imaging
