/*
 * Turns a host and a port text into one endpoint string, with failures carried back as error
 * values, and prints each outcome. ParsePort checks the text, Endpoint adds the host and hands on
 * any error from ParsePort unchanged. The demo body feeds Endpoint one good port and three bad
 * ones, then maps errno values, adds payloads to a Status and its copy, and catches the exception
 * that value() throws.
 */
#include <cerrno>
#include <iostream>
#include <string>
#include <string_view>

#include "demo.h"
#include "zelk/status/status.h"
#include "zelk/status/status_macros.h"
#include "zelk/status/statusor.h"
#include "zelk/strings/cord.h"

namespace {

zelk::StatusOr<int> ParsePort(std::string_view text) {
  if (text.empty()) return zelk::InvalidArgumentError("empty port");
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return zelk::InvalidArgumentError("not a number");
    port = port * 10 + (c - '0');
    // Checking after each digit keeps port at 65535 or less before the next multiply, so a long
    // run of digits cannot overflow int: "70000" passes at 7000 and fails here at 70000.
    if (port > 65535) return zelk::OutOfRangeError("port above 65535");
  }
  return port;
}

zelk::StatusOr<std::string> Endpoint(std::string_view host, std::string_view port) {
  if (host.empty()) return zelk::InvalidArgumentError("empty host");
  // On failure the macro returns from Endpoint, so the next line runs only with a port from 0 to
  // 65535.
  ZELK_ASSIGN_OR_RETURN(int number, ParsePort(port));
  return std::string(host) + ":" + std::to_string(number);
}

}  // namespace

ZELK_DEMO(status, "Status and StatusOr") {
  for (std::string_view port : {"8080", "80x", "70000", ""}) {
    zelk::StatusOr<std::string> endpoint = Endpoint("example.org", port);
    std::cout << "Endpoint(\"example.org\", \"" << port << "\") = " << endpoint << "\n";
  }
  std::cout << "ErrnoToStatus(ENOENT, \"open /etc/zelk.conf\") = "
            << zelk::ErrnoToStatus(ENOENT, "open /etc/zelk.conf") << "\n";
  std::cout << "ErrnoToStatusCode(EAGAIN) = " << zelk::ErrnoToStatusCode(EAGAIN) << "\n";
  zelk::Status busy = zelk::UnavailableError("server busy");
  busy.SetPayload("type.example.org/retry-after", zelk::Cord("5s"));
  zelk::Status copy = busy;  // shares the record
  copy.SetPayload("type.example.org/attempt", zelk::Cord("\x03"));
  std::cout << "with a payload: " << busy << "\n"
            << "its changed copy: " << copy.ToString() << "\n"
            << "without payloads: " << copy.ToString(zelk::StatusToStringMode::kWithNoExtraData)
            << "\n";
  try {
    int port = ParsePort("http").value();
    std::cout << port << "\n";
  } catch (const zelk::BadStatusOrAccess& e) {
    std::cout << "value() of an error throws: " << e.what() << "\n";
  }
  std::cout << "sizeof(Status) = " << sizeof(zelk::Status)
            << " (OK and code-only errors never allocate)\n";
}
