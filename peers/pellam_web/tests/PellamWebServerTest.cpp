// The simulated web service over a raw loopback socket: what it records of
// each request, the confirmation's extra line end in either place, and the
// answers it gives by path and script.
#include "peers/pellam_web/PellamWebServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace vx::peers::pellam_web {
namespace {

using namespace std::chrono_literals;

// Sends `bytes` to 127.0.0.1:`port` and reads until the server closes.
std::string Exchange(std::uint16_t port, const std::string& bytes) {
    // Blocking calls throughout, so the caller waits until the server closes its side; the text
    // returned holds status line, headers and body together.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // The text returned here is no HTTP answer, so a failed connection shows up in the caller's
    // checks on the status line.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "connect failed";
    }
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // A return of 0 is the server's close and a negative one an error; both end the loop with
    // whatever was gathered.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// The blanks before some line ends are deliberate input: the service must record header lines as
// they came. `afterHeaders` is the blank line that ends the headers; passing "\r\n\r\n" puts one
// more line end before the body, which Content-length does not count.
std::string Post(const std::string& path, const std::string& body, const std::string& afterHeaders = "\r\n") {
    return "POST " + path + " HTTP/1.1\r\nHost: web \r\nContent-Type: application/x-www-form-urlencoded \r\n" +
           "Content-length: " + std::to_string(body.size()) + "\r\n" + afterHeaders + body;
}

// All rows go to one service, so their order matters: the first row uses up the single scripted
// answer, and only then does the third row's request to the same path get the 500.
TEST(PellamWebServerTest, RecordsEachRequestAndAnswersByPath) {
    PellamWebServer service;
    service.Script(kTestAuthorize, WebAnswer::Xml({{"TransactionResult", "ACCEPTED"}, {"AuthMessage", "A&B"}}));
    service.SetDefault(kLiveConfirm, WebAnswer::Text("not xml", 503));
    struct Row {
        const char* id;
        std::string request;
        std::string path;
        std::string status;
        std::string answerPart;
        bool extraLineEnd;
    } const rows[] = {
        {"scripted card answer", Post(kTestAuthorize, "xmlStream=<a>&amp;</a>"), kTestAuthorize, "HTTP/1.1 200",
         "<StdResponse><TransactionResult>ACCEPTED</TransactionResult><AuthMessage>A&amp;B</AuthMessage>", false},
        {"confirmation's extra line end before the body", Post(kLiveConfirm, "xmlStream=<c/>", "\r\n\r\n"),
         kLiveConfirm, "HTTP/1.1 503", "not xml", true},
        {"nothing scripted", Post(kTestAuthorize, "xmlStream=x"), kTestAuthorize, "HTTP/1.1 500", "no answer", false},
        {"unknown path", Post("/other", "xmlStream=x"), "/other", "HTTP/1.1 404", "", false},
    };
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string answer = Exchange(service.Port(), row.request);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(answer.rfind(row.status, 0), 0u) << answer;
        // An empty `answerPart` is found in any text, so the unknown path is judged by its status
        // alone.
        EXPECT_NE(answer.find(row.answerPart), std::string::npos) << answer;
        // The count runs over the whole test, since the service keeps the requests of the earlier
        // rows.
        ASSERT_TRUE(service.WaitForRequests(++n, 10s));
        const WebRequest got = service.Requests().back();
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.path, row.path);
        EXPECT_EQ(got.extraLineEnd, row.extraLineEnd);
        // The body starts at its form field, which leaves the extra line end out of what the
        // service should have recorded.
        const std::string body = row.request.substr(row.request.rfind("xmlStream="));
        EXPECT_EQ(got.body, body);
        ASSERT_EQ(got.headerLines.size(), 3u);
        EXPECT_EQ(got.headerLines[0], "Host: web ");
        EXPECT_EQ(got.headerLines[2], "Content-length: " + std::to_string(body.size()));
    }
}

TEST(PellamWebServerTest, ALateAnswerWaitsForItsRelease) {
    PellamWebServer service;
    WebAnswer late = WebAnswer::Xml({{"TransactionResult", "DECLINED"}});
    late.delivery = WebAnswer::Delivery::Late;
    service.Script(kTestAuthorize, late);
    std::string answer;
    // Exchange returns only once the server closes, so the till needs a thread of its own while
    // the answer is held.
    std::thread till([&] { answer = Exchange(service.Port(), Post(kTestAuthorize, "xmlStream=x")); });
    ASSERT_TRUE(service.WaitForRequests(1, 10s));
    // The request has been read by now, so a bound of zero asks just whether its connection is
    // already finished.
    EXPECT_FALSE(service.WaitForConnectionsDone(1, 0ms)) << "held until released";
    service.ReleaseLate();
    // The release has to come before the join, or the join would wait for an answer still held;
    // after it `answer` is no longer shared.
    till.join();
    EXPECT_NE(answer.find("DECLINED"), std::string::npos) << answer;
}

} // namespace
} // namespace vx::peers::pellam_web
