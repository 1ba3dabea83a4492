/*
 * Exercises the three hash tables in turn. The word counts built first also feed the last step,
 * which drains them into a second map, so the queries on them have to come before it.
 */
#include <iostream>
#include <string>
#include <string_view>

#include "demo.h"
#include "zelk/container/flat_hash_map.h"
#include "zelk/container/flat_hash_set.h"
#include "zelk/container/node_hash_map.h"

ZELK_DEMO(container, "Hash tables: flat_hash_map, flat_hash_set, node_hash_map") {
  const std::string text = "the quick brown fox jumps over the lazy dog the end";
  zelk::flat_hash_map<std::string, int> count;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    // The last word has no space after it, so its end is the end of the text; start then becomes
    // size + 1 and the loop stops.
    if (end == std::string::npos) end = text.size();
    ++count[std::string_view(text).substr(start, end - start)];  // no string built to look up
    start = end + 1;
  }
  std::cout << count.size() << " distinct words; \"the\" appears " << count.at("the") << " times\n";
  std::cout << "capacity " << count.capacity() << ", load factor " << count.load_factor() << "\n";
  zelk::flat_hash_set<int> squares;
  for (int i = 0; i < 100; ++i) squares.insert(i * i);
  // Testing for a remainder of 1 is enough because no square is negative. The odd i from 1 to 99
  // give 50 matches, and 64 (8 * 8) stays.
  const size_t erased = zelk::erase_if(squares, [](int v) { return v % 2 == 1; });
  std::cout << "squares below 10000: 100, odd ones erased: " << erased << ", left "
            << squares.size() << ", contains 64: " << std::boolalpha << squares.contains(64)
            << "\n";
  zelk::node_hash_map<int, std::string> names = {{1, "one"}};
  // Taken before the growth so the same element can be compared by address afterwards.
  const std::string* one = &names[1];
  for (int i = 2; i < 1000; ++i) names[i] = std::to_string(i);
  std::cout << "node_hash_map element kept its address through growth: " << (one == &names[1])
            << "\n";
  // Move an element between maps without copying it, renaming it on the way.
  zelk::flat_hash_map<std::string, int> renamed;
  // The handle owns the element while it is in neither map, which is what allows its key to change
  // without upsetting a table's hash order.
  auto node = count.extract("fox");
  node.key() = "cat";
  renamed.insert(std::move(node));
  // "cat" is not among the 8 words still in count, so all of them move: 9 words here, 0 left
  // behind.
  renamed.merge(count);  // moves every word that renamed does not have yet
  std::cout << "after extract and merge: " << renamed.size() << " words, \"cat\" "
            << renamed.at("cat") << ", " << count.size() << " left behind\n";
}
