/*
 * Builds one cord from three pieces and then takes a copy, a sub-cord and a search from it,
 * showing that changes to the copy leave the original alone. Two separate cords follow: one wraps
 * memory the caller allocated, the other carries an expected checksum.
 */
#include <cstdint>
#include <iostream>
#include <string>

#include "demo.h"
#include "zelk/crc/crc32c.h"
#include "zelk/strings/cord.h"

ZELK_DEMO(cord, "Cord: a rope string that shares large pieces") {
  const std::string body(100000, 'x');
  zelk::Cord cord("header: ");
  cord.Append(body);
  cord.Append(" trailer");
  std::cout << "a cord of " << cord.size() << " bytes in " <<
      [&] {
        int chunks = 0;
        for (std::string_view chunk : cord.Chunks()) chunks += !chunk.empty();
        return chunks;
      }() << " chunks, about "
            << cord.EstimatedMemoryUsage() << " bytes of memory\n";

  zelk::Cord copy = cord;  // shares every node
  copy.Append(" (copy)");
  // "header: " is 8 bytes long, so this range is exactly the 100000 bytes of body and the
  // comparison below can expect equality.
  const zelk::Cord middle = cord.Subcord(8, 100000);  // shares, no bytes copied
  std::cout << "copy: " << copy.size() << " bytes; original still " << cord.size()
            << "; middle sub-cord " << middle.size()
            << " bytes, all 'x': " << (middle == body ? "yes" : "no") << "\n";

  auto it = cord.Find("trailer");
  std::cout << "\"trailer\" found: " << (it != cord.char_end() ? "yes" : "no")
            << "; ends with it: " << (cord.EndsWith("trailer") ? "yes" : "no") << "\n";

  std::string* owned = new std::string(args.empty() ? "bytes owned by the caller" : args[0]);
  // The cord refers to the string's bytes, so nothing else may delete owned; the releaser holds
  // the only remaining duty to free it.
  zelk::Cord external =
      zelk::MakeCordFromExternal(*owned, [owned] { delete owned; });  // freed with the cord
  std::cout << "external: \"" << external << "\"\n";

  zelk::Cord checked(body);
  checked.SetExpectedChecksum(static_cast<uint32_t>(zelk::ComputeCrc32c(body)));
  // The dereference relies on the checksum having just been set; after the append the optional is
  // tested instead.
  std::cout << "expected checksum " << std::hex << *checked.ExpectedChecksum() << std::dec;
  checked.Append("!");
  std::cout << "; after an append: " << (checked.ExpectedChecksum() ? "kept" : "dropped") << "\n";
}
