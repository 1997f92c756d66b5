// net_bench.cpp - speed of the network stand-ins: the log's hex dump and a
// loopback round trip through the socket API.
#include "platform/net/NetRecord.h"
#include "platform/net/SocketApi.h"

#include <arpa/inet.h>

#include <string>

#include <benchmark/benchmark.h>

namespace {

void BM_HexDump(benchmark::State& state) {
    std::string bytes(static_cast<std::size_t>(state.range(0)), '\0');
    // The step of 37 is odd, so the bytes take all 256 values before repeating: byte 6 is 222,
    // byte 7 is 259 - 256 = 3.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vx::net::HexDump(bytes));
    }
    // Counts input bytes, so the rate is not inflated by the longer dump text.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HexDump)->Arg(64)->Arg(4096);

void BM_SocketApiLoopbackRoundTrip(benchmark::State& state) {
    namespace net = vx::net;
    net::WSADATA data;
    net::WSAStartup(net::MAKEWORD(2, 2), &data);
    net::SOCKET server = net::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from a{}, so the system picks a free one; getsockname then writes it
    // into a for connect.
    net::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
    net::listen(server, 1);
    socklen_t len = sizeof a;
    ::getsockname(static_cast<int>(server), reinterpret_cast<sockaddr*>(&a), &len);
    net::SOCKET client = net::socket(AF_INET, SOCK_STREAM, 0);
    // Completes before accept runs, because the listen backlog holds the connection; one thread
    // can therefore play both ends.
    net::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    net::SOCKET peer = net::accept(server, nullptr, nullptr);
    const std::string message(static_cast<std::size_t>(state.range(0)), 'x');
    std::string buffer(message.size(), '\0');
    for (auto _ : state) {
        net::send(client, message.data(), static_cast<int>(message.size()), 0);
        int got = 0;
        // TCP may deliver a message in pieces, so each recv continues at offset got and asks only
        // for the remainder.
        while (got < static_cast<int>(message.size())) {
            got += net::recv(peer, buffer.data() + got, static_cast<int>(message.size()) - got, 0);
        }
        net::send(peer, buffer.data(), got, 0);
        got = 0;
        while (got < static_cast<int>(message.size())) {
            got += net::recv(client, buffer.data() + got, static_cast<int>(message.size()) - got, 0);
        }
    }
    net::closesocket(peer);
    net::closesocket(client);
    net::closesocket(server);
    net::WSACleanup();
}
// Each send finishes before the same thread starts reading, so a message must fit in the socket
// buffers.
BENCHMARK(BM_SocketApiLoopbackRoundTrip)->Arg(64)->Arg(8192);

} // namespace
