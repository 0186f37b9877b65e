// The loopback tools of our own a person runs beside the application, as a hostile program on the same
// machine would use them: what they read and hold stays bounded.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/raw_connection.h"
#include "tools/local_directions/local_directions_service.h"

namespace {

// A body far beyond anything a sign-in or a route request sends is refused at the tool's cap as it arrives,
// whatever its framing, rather than read whole into memory (the directions service takes no body at all and
// refuses it before reading); the tool serves on.
TEST(LoopbackTools, ABodyIsRefusedAtTheCapAsItArrives) {
  local_directions::LocalDirectionsService directions;
  struct Tool {
    std::string name;
    int port;
    std::string path;
    int refusal;
  };
  const std::vector<Tool> tools = {{"local-directions", directions.port(), "/maps/api/directions/json", 404}};
  constexpr std::size_t kSent = 64 << 20;
  const std::string piece(64 << 10, 'a');
  for (const auto& tool : tools) {
    const std::string head =
        "POST " + tool.path +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Framing {
      std::string name;
      std::string head;
      std::string piece;
    };
    const std::vector<Framing> framings = {
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + piece + "\r\n"},
        {"without a length", head + "\r\n", piece},
        {"with a length beyond the cap", head + "Content-Length: " + std::to_string(kSent) + "\r\n\r\n",
         piece},
    };
    for (const auto& framing : framings) {
      SCOPED_TRACE(tool.name + ", " + framing.name);
      RawConnection connection(tool.port);
      ASSERT_TRUE(connection.send(framing.head));
      auto sending = std::async(std::launch::async, [&connection, &framing] {
        std::size_t sent = 0;
        while (sent < kSent && connection.send(framing.piece)) sent += framing.piece.size();
        return sent;
      });
      const std::string answer = connection.readToEnd();
      EXPECT_EQ(statusOf(answer), tool.refusal) << answer.substr(0, 200);
      EXPECT_LT(sending.get(), kSent) << "the tool read on past the cap";
    }
  }
  // It still serves.
  RawConnection again(directions.port());
  ASSERT_TRUE(again.send("GET /maps/api/directions/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  EXPECT_NE(statusOf(again.readToEnd()), 0);
}

}  // namespace
