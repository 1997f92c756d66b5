// Inet.cpp - the HTTP transfer control on the libcurl multi interface.
#include "platform/net/Inet.h"

#include "platform/forms/MessageQueue.h"
#include "platform/net/TrustStore.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace vx::net {
namespace {

// Runs one HTTP transfer at a time on the UI loop. Execute builds an easy handle and adds it to
// the multi handle; libcurl then tells OnCurlSocket and OnCurlTimer what it waits for, and each
// readiness goes to Drive, which lets libcurl work and passes a finished transfer to Done. Body
// and headers collect in Impl and stay readable until the next Execute. Done and TimedOut both end
// in Raise, which queues the StateChanged event, and a generation number voids events and timers
// of a cancelled or replaced request.
constexpr const char* kSource = "Inet";

// Compares without regard to case. The cast to unsigned char is required, because std::tolower is
// undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Blanks before the colon are cut, so "Host : a" gives "Host"; a line without a colon is taken
// whole.
std::string HeaderName(const std::string& line) {
    const auto colon = line.find(':');
    std::string name = line.substr(0, colon == std::string::npos ? line.size() : colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    return name;
}

// Split at CR LF, empty lines dropped; a lone LF also ends a line, since a
// header line can hold neither.
std::vector<std::string> SplitHeaderText(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    // The index runs one past the end so that a last line without LF is stored too: "A:
    // 1\r\n\r\nB: 2" gives "A: 1" and "B: 2".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    return lines;
}

// libcurl's global set-up has to come before its other calls, and the flag shared by all controls
// makes it run once per process.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

const com::Guid& Inet::EventInterface() {
    static const com::Guid iid = com::GuidOf("{12B59E5E-B887-423D-92A3-01AB40AA1F9B}");
    return iid;
}

const com::MemberTable& Inet::EventMembers() {
    using namespace com;
    static const MemberTable table = MemberTableBuilder<vb::Object>("InetEvents")
        .Sub("StateChanged", {ByVal(ArgType::Integer, "State")}, [](vb::Object&, std::span<vb::Variant>) {})
        .Build();
    return table;
}

// The loop's callbacks hold it weakly. libcurl's callbacks get a bare pointer, which stays valid
// because the destructor takes down the transfer and the multi handle. `easy` and `headers` are
// set by Execute and released by Abort.
struct Inet::Impl : std::enable_shared_from_this<Inet::Impl> {
    forms::ThreadQueue& queue;
    InetEvents* events = nullptr;
    com::SinkList sinks{Inet::EventInterface(), &Inet::EventMembers()};
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    int timerFd = -1;
    int timerWatch = 0;
    struct SocketWatch {
        int watch = 0;
        std::uint32_t events = 0;
    };
    std::map<curl_socket_t, SocketWatch> sockets;
    std::uintptr_t requestTimer = 0;
    std::int32_t requestTimeout = 60;
    // True from Execute until the StateChanged item runs or Cancel is called, not merely until
    // libcurl is done.
    bool executing = false;
    bool closing = false;   // in the destructor: libcurl's callbacks only take down
    std::uint64_t generation = 0;
    std::string body;
    std::size_t readPos = 0;
    std::string headerText;
    // The HTTP status after a response, an error number after a failure, and 0 from the start of a
    // request until either is known.
    std::int32_t responseCode = 0;
    std::string responseInfo;
    std::vector<InetRequest> requests;
    std::vector<NetRecord> records;

    explicit Impl(forms::ThreadQueue& q) : queue(q) {
        timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }

    // libcurl's side of the control, made at the first transfer: a form
    // holding the control never loads libcurl unless it transfers.
    CURLM* Multi() {
        if (!multi) {
            GlobalInit();
            multi = curl_multi_init();
            if (!multi) vb::Raise(7, kSource);
            curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnCurlSocket);
            curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
            curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::OnCurlTimer);
            curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        }
        return multi;
    }

    ~Impl() {
        // Set before libcurl is called, as its callbacks can run during the teardown and must not
        // add watches: weak_from_this no longer yields a live object in a destructor.
        closing = true;
        Abort();
        if (timerWatch) queue.UnwatchFd(timerWatch);
        if (timerFd >= 0) ::close(timerFd);
        if (multi) curl_multi_cleanup(multi);
    }

    void Record(NetRecord record) {
        LogNetRecord(kSource, record);
        records.push_back(std::move(record));
    }

    // libcurl asks for a socket to be watched for `what`; runs inside curl.
    static int OnCurlSocket(CURL*, curl_socket_t s, int what, void* userp, void*) {
        auto* self = static_cast<Impl*>(userp);
        auto it = self->sockets.find(s);
        std::uint32_t wanted = 0;
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) wanted |= EPOLLIN;
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) wanted |= EPOLLOUT;
        // An unchanged request keeps its watch. A changed one, say from EPOLLIN to EPOLLIN with
        // EPOLLOUT, is taken down here and set up anew below.
        if (it != self->sockets.end()) {
            if (what != CURL_POLL_REMOVE && it->second.events == wanted) {
                return 0;
            }
            self->queue.UnwatchFd(it->second.watch);
            self->sockets.erase(it);
        }
        if (what == CURL_POLL_REMOVE || wanted == 0 || self->closing) {
            return 0;
        }
        std::weak_ptr<Impl> weak = self->weak_from_this();
        const int watch = self->queue.WatchFd(s, wanted, [weak, s](std::uint32_t got) {
            if (auto me = weak.lock()) {
                int flags = 0;
                if (got & EPOLLIN) flags |= CURL_CSELECT_IN;
                if (got & EPOLLOUT) flags |= CURL_CSELECT_OUT;
                if (got & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
                me->Drive(s, flags);
            }
        });
        self->sockets[s] = {watch, wanted};
        return 0;
    }

    // libcurl's own timer, on real time: its time-outs are real time anyway.
    static int OnCurlTimer(CURLM*, long timeoutMs, void* userp) {
        auto* self = static_cast<Impl*>(userp);
        // Left all zero, the value disarms the timer, as a negative `timeoutMs` asks. 1500 becomes
        // 1 s and 500000000 ns. 0 means at once, so one nanosecond is set, since zero would
        // disarm. There is no interval, so the timer fires once per request.
        itimerspec spec{};
        if (timeoutMs >= 0) {
            spec.it_value.tv_sec = timeoutMs / 1000;
            spec.it_value.tv_nsec = (timeoutMs % 1000) * 1000000L;
            if (timeoutMs == 0) spec.it_value.tv_nsec = 1;
        }
        ::timerfd_settime(self->timerFd, 0, &spec, nullptr);
        if (timeoutMs < 0 || self->closing) {
            // No timer wanted: the loop must not count it as open I/O.
            if (self->timerWatch) {
                self->queue.UnwatchFd(self->timerWatch);
                self->timerWatch = 0;
            }
            return 0;
        }
        if (!self->timerWatch && self->timerFd >= 0) {
            std::weak_ptr<Impl> weak = self->weak_from_this();
            self->timerWatch = self->queue.WatchFd(self->timerFd, EPOLLIN, [weak](std::uint32_t) {
                if (auto me = weak.lock()) {
                    std::uint64_t expirations;
                    // Reading clears the expiry, which would otherwise leave the descriptor
                    // readable. It is non-blocking, so the loop ends when nothing is left.
                    while (::read(me->timerFd, &expirations, sizeof expirations) > 0) {
                    }
                    me->Drive(CURL_SOCKET_TIMEOUT, 0);
                }
            });
        }
        return 0;
    }

    void Drive(curl_socket_t s, int flags) {
        auto keep = shared_from_this();
        int running = 0;
        curl_multi_socket_action(multi, s, flags, &running);
        while (CURLMsg* msg = curl_multi_info_read(multi, &running)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                // Done removes the easy handle, after which `msg` is no longer valid; so the
                // result is passed by value and the loop is left at once.
                Done(msg->data.result);
                break;
            }
        }
    }

    // Appends one block of the body, which is not zero-terminated. Returning another count than
    // was given would make libcurl abort the transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* userp) {
        static_cast<Impl*>(userp)->body.append(data, size * count);
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* userp) {
        auto* self = static_cast<Impl*>(userp);
        // libcurl delivers one complete header line per call, line end included, so `headerText`
        // becomes the raw block of the last response, status line first.
        std::string line(data, size * count);
        // A new status line (after a 100 Continue or a redirect) starts over.
        if (line.rfind("HTTP/", 0) == 0) self->headerText.clear();
        self->headerText += line;
        return size * count;
    }

    // Takes the transfer off libcurl; no event.
    void Abort() {
        // Body, headers and response fields are left alone, so that what had arrived can still be
        // read afterwards.
        if (requestTimer) {
            queue.KillTimer(0, requestTimer);
            requestTimer = 0;
        }
        if (easy) {
            // The handle leaves the multi handle before it is freed, as libcurl requires. The
            // header list goes last, because libcurl uses it in place without copying it.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (headers) {
            curl_slist_free_all(headers);
            headers = nullptr;
        }
    }

    void Done(CURLcode result) {
        long status = 0;
        // Has to come before Abort, which frees the handle the status is read from.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        Abort();
        std::int16_t state;
        if (result == CURLE_OK) {
            // An HTTP error status is still a completed response: a 404 gives responseCode 404 and
            // icResponseCompleted. icError is for transfers libcurl could not complete.
            responseCode = static_cast<std::int32_t>(status);
            const auto eol = headerText.find("\r\n");
            responseInfo = headerText.substr(0, eol);
            Record({NetRecord::Kind::Response, body, 0, responseInfo});
            state = icResponseCompleted;
        } else {
            // Sorts libcurl's results into time-out, host not reached, TLS failure and the rest.
            // `responseCode` then holds one of these numbers instead of an HTTP status.
            switch (result) {
            case CURLE_OPERATION_TIMEDOUT: responseCode = 35761; break;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_CONNECT: responseCode = 35754; break;
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_CERTPROBLEM: responseCode = 35755; break;
            default: responseCode = 35756; break;
            }
            responseInfo = curl_easy_strerror(result);
            Record({NetRecord::Kind::Error, body, responseCode, responseInfo});
            state = icError;
        }
        Raise(state);
    }

    void TimedOut() {
        // The timer's callback has already killed it, and a zero here keeps Abort from doing so
        // again.
        requestTimer = 0;
        Abort();
        responseCode = 35761;
        responseInfo = "Request timed out";
        Record({NetRecord::Kind::Timeout, body, responseCode, responseInfo});
        Raise(icError);
    }

    void Raise(std::int16_t state) {
        std::weak_ptr<Impl> weak = shared_from_this();
        const std::uint64_t gen = generation;
        queue.Post([weak, gen, state] {
            if (auto self = weak.lock(); self && self->generation == gen) {
                // Cleared before the handlers run, so that they may call Execute for the next
                // request. Until this item runs Execute is refused, even if libcurl has finished.
                self->executing = false;
                if (self->events) {
                    self->events->StateChanged(state);
                }
                if (!self->sinks.Empty()) {
                    std::vector<vb::Variant> args{vb::Variant(state)};
                    self->sinks.Fire("StateChanged", args);
                }
            }
        });
    }
};

Inet::Inet() : impl_(std::make_shared<Impl>(forms::ThreadQueue::Current())) {}

Inet::~Inet() = default;

std::vector<com::ConnectionPoint*> Inet::ConnectionPoints() { return {&impl_->sinks}; }

const com::MemberTable& Inet::Members() {
    using namespace com;
    using V = vb::Variant;
    // An omitted argument gets the fallback; others are converted to text, after Deref has
    // followed a by-reference argument to its value.
    auto text = [](const V& v, std::string fallback = {}) {
        return vb::IsMissing(v.Deref()) ? fallback : vb::CStr(v.Deref());
    };
    static const MemberTable table = MemberTableBuilder<Inet>("Inet")
        .Sub("Execute", {Optional(ArgType::Variant, "URL"), Optional(ArgType::Variant, "Operation"),
                         Optional(ArgType::Variant, "InputData"), Optional(ArgType::Variant, "InputHdrs")},
             [text](Inet& c, std::span<V> a) {
                 c.Execute(text(a[0]), text(a[1], "GET"), text(a[2]), text(a[3]));
             })
        .Get("StillExecuting", {}, [](Inet& c, std::span<V>) { return V(c.StillExecuting()); }).Returns(ArgType::Boolean)
        .Sub("Cancel", {}, [](Inet& c, std::span<V>) { c.Cancel(); })
        .Method("GetChunk", {ByVal(ArgType::Long, "Size"), Optional(ArgType::Variant, "DataType")},
                [](Inet& c, std::span<V> a) {
                    const std::int32_t type = vb::IsMissing(a[1].Deref()) ? icString : vb::CLng(a[1].Deref());
                    return V(c.GetChunk(a[0].GetLong(), type));
                })
        .Method("GetHeader", {Optional(ArgType::Variant, "HdrName")},
                [text](Inet& c, std::span<V> a) { return V(c.GetHeader(text(a[0]))); })
        .Get("RequestTimeout", {}, [](Inet& c, std::span<V>) { return V(c.RequestTimeout()); }).Returns(ArgType::Long)
        .Let("RequestTimeout", {ByVal(ArgType::Long)}, [](Inet& c, std::span<V> a) { c.SetRequestTimeout(a[0].GetLong()); })
        .Get("ResponseCode", {}, [](Inet& c, std::span<V>) { return V(c.ResponseCode()); }).Returns(ArgType::Long)
        .Get("ResponseInfo", {}, [](Inet& c, std::span<V>) { return V(c.ResponseInfo()); }).Returns(ArgType::String)
        .Build();
    return table;
}

void Inet::SetEvents(InetEvents* events) { impl_->events = events; }
bool Inet::StillExecuting() const { return impl_->executing; }
std::int32_t Inet::RequestTimeout() const { return impl_->requestTimeout; }
std::int32_t Inet::ResponseCode() const { return impl_->responseCode; }
const std::string& Inet::ResponseInfo() const { return impl_->responseInfo; }
const std::vector<InetRequest>& Inet::Requests() const { return impl_->requests; }
const std::vector<NetRecord>& Inet::Records() const { return impl_->records; }

void Inet::SetRequestTimeout(std::int32_t seconds) {
    // 0 is accepted and means that Execute sets no request timer. A request already running keeps
    // the timer it was started with.
    if (seconds < 0) {
        vb::Raise(380, kSource);
    }
    impl_->requestTimeout = seconds;
}

void Inet::Execute(const std::string& url, const std::string& operation, const std::string& body,
                   const std::string& headerText) {
    Impl& s = *impl_;
    // Both refusals come before anything is changed, so the previous response stays readable after
    // them.
    if (s.executing) {
        vb::Raise(35764, kSource, "Still executing last request");
    }
    auto schemeIs = [&](std::string_view scheme) { return url.size() > scheme.size() && SameName(url.substr(0, scheme.size()), scheme); };
    if (!schemeIs("http://") && !schemeIs("https://")) {
        vb::Raise(35752, kSource, "URL is malformed");
    }
    s.requests.push_back({url, operation, body, headerText});
    s.Abort();
    ++s.generation;
    s.body.clear();
    s.readPos = 0;
    s.headerText.clear();
    s.responseCode = 0;
    s.responseInfo.clear();

    s.Multi();
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        vb::Raise(7, kSource);
    }
    s.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which would affect the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Proxies of the environment are not the machine's settings.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &s);

    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Clears libcurl's built-in certificate paths, so that the roots come from the trust store
    // passed as a blob. CURL_BLOB_COPY makes libcurl take its own copy, since `pem` ends with this
    // function while the transfer goes on.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    const std::string pem = TrustStorePem();
    curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);

    if (SameName(operation, "POST")) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size has to be set before COPYPOSTFIELDS, which copies that many bytes; without it
        // libcurl would stop at the first zero byte of the body.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data());
    } else if (SameName(operation, "GET") || operation.empty()) {
        // An empty operation counts as GET. A body passed along is not sent, though the request
        // record keeps it.
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces only the method word of the request; the post fields below are what makes
        // libcurl send a body.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, operation.c_str());
        if (!body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data());
        }
    }

    bool haveAccept = false, haveExpect = false, haveHost = false, haveType = false, haveLength = false;
    for (const std::string& line : SplitHeaderText(headerText)) {
        const std::string name = HeaderName(line);
        // For these names the first line given wins: of two Host lines the second is skipped.
        // Lines with other names may repeat.
        bool* once = SameName(name, "Host") ? &haveHost
                     : SameName(name, "Content-Type") ? &haveType
                     : SameName(name, "Content-Length") ? &haveLength
                     : nullptr;
        if (once) {
            if (*once) continue;
            *once = true;
        }
        haveAccept = haveAccept || SameName(name, "Accept");
        haveExpect = haveExpect || SameName(name, "Expect");
        s.headers = curl_slist_append(s.headers, line.c_str());
    }
    // An empty value removes the header libcurl would add by itself.
    if (!haveAccept) s.headers = curl_slist_append(s.headers, "Accept:");
    if (!haveExpect) s.headers = curl_slist_append(s.headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s.headers);

    s.Record({NetRecord::Kind::Request, body, 0, operation + " " + url});
    s.executing = true;
    // The limit covers the whole request, not single steps: 60 gives a timer of 60000 ms. Its
    // callback does nothing once the request is over or replaced, which it sees from `easy` and
    // the generation.
    if (s.requestTimeout > 0) {
        std::weak_ptr<Impl> weak = impl_;
        const std::uint64_t gen = s.generation;
        s.requestTimer = s.queue.SetTimer(0, 0, static_cast<std::uint32_t>(s.requestTimeout) * 1000u, [weak, gen] {
            if (auto self = weak.lock(); self && self->generation == gen && self->easy) {
                self->queue.KillTimer(0, self->requestTimer);
                self->TimedOut();
            }
        });
    }
    // Comes last, when options and timer are complete. Adding the handle makes libcurl ask for a
    // time-out through OnCurlTimer, so the transfer gets going from the loop, after Execute has
    // returned.
    curl_multi_add_handle(s.Multi(), easy);
}

// Ends the request without a StateChanged event: a transfer in progress is taken down, and the new
// generation voids an event already queued. What had arrived stays readable until the next
// Execute.
void Inet::Cancel() {
    Impl& s = *impl_;
    s.Abort();
    ++s.generation;
    s.executing = false;
}

// Hands out the body piece by piece: with 10 bytes and a size of 4, successive calls give 4, 4 and
// 2 bytes, then an empty string.
std::string Inet::GetChunk(std::int32_t size, std::int32_t dataType) {
    if (dataType != icString) {
        vb::Raise(5, kSource);
    }
    Impl& s = *impl_;
    // A size of zero or less gives an empty string and leaves the position alone. The test has to
    // precede the cast below, which would turn a negative size into a huge one.
    if (size <= 0 || s.readPos >= s.body.size()) {
        return {};
    }
    const std::size_t n = std::min(static_cast<std::size_t>(size), s.body.size() - s.readPos);
    std::string chunk = s.body.substr(s.readPos, n);
    s.readPos += n;
    return chunk;
}

// Without a name the raw header block is returned. Otherwise it is the value of the first header
// of that name, without leading blanks; a missing header and an empty value both give an empty
// string.
std::string Inet::GetHeader(const std::string& name) const {
    const std::string& text = impl_->headerText;
    if (name.empty()) {
        return text;
    }
    for (const std::string& line : SplitHeaderText(text)) {
        const auto colon = line.find(':');
        // A line without a colon, such as the status line "HTTP/1.1 200 OK", is not a header and
        // is passed over.
        if (colon != std::string::npos && SameName(HeaderName(line), name)) {
            std::string value = line.substr(colon + 1);
            const auto first = value.find_first_not_of(" \t");
            return first == std::string::npos ? std::string() : value.substr(first);
        }
    }
    return {};
}

} // namespace vx::net
