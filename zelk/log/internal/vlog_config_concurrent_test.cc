// Many threads run the first statement of the same sites at once.  Every
// site must end up in the list exactly once (no cycle, even when the list is
// empty at the start; the walk here is bounded, so a cycle fails instead of
// hanging), and while the configuration changes during registrations, every
// site's cached level must end as the one the final configuration gives.

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/log/internal/vlog_config.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {
class VLogSiteTestPeer {
 public:
  static VLogSite* Next(VLogSite* site) { return site->next_.load(std::memory_order_acquire); }
};
}  // namespace log_internal
ZELK_NAMESPACE_END

namespace {

namespace li = zelk::log_internal;

// The sites of the list from `head`, in order; stops after `limit` steps.
std::vector<li::VLogSite*> Walk(li::VLogSite* head, size_t limit) {
  std::vector<li::VLogSite*> sites;
  for (li::VLogSite* s = head; s != nullptr && sites.size() < limit;
       s = li::VLogSiteTestPeer::Next(s)) {
    if (s->file() == nullptr) break;  // the end of the list
    sites.push_back(s);
  }
  return sites;
}

bool IsLevel(li::VLogSite& site, int level) {
  return site.IsEnabled(level) && !site.IsEnabled(level + 1);
}

TEST(VLogSiteConcurrent, RacingRegistrationsLinkEachSiteOnce) {
  const char* files[] = {"a/net.cc", "b/http.cc", "c/net_util.cc", "d/main.cc"};
  constexpr int kThreads = 8, kSitesPerRound = 16, kRounds = 50;
  std::vector<std::unique_ptr<li::VLogSite>> all_sites;
  for (int round = 0; round < kRounds; ++round) {
    li::SetVModuleListHeadForTestOnly(nullptr);  // start from an empty list
    std::vector<std::unique_ptr<li::VLogSite>> sites;
    for (int i = 0; i < kSitesPerRound; ++i) {
      sites.push_back(std::make_unique<li::VLogSite>(files[i % 4]));
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        // Every thread starts with site 0, then takes the others in its own
        // order.
        for (int i = 0; i < kSitesPerRound; ++i) {
          sites[(i * (t + 1)) % kSitesPerRound]->IsEnabled(1);
        }
      });
    }
    for (std::thread& th : threads) th.join();

    li::VLogSite* head = li::SetVModuleListHeadForTestOnly(nullptr);
    const std::vector<li::VLogSite*> linked = Walk(head, 4 * kSitesPerRound);
    ASSERT_EQ(linked.size(), static_cast<size_t>(kSitesPerRound)) << round;
    ASSERT_EQ(std::set<li::VLogSite*>(linked.begin(), linked.end()).size(), linked.size());
    li::SetVModuleListHeadForTestOnly(head);

    // Final configuration: each site must hold its file's level.
    li::UpdateVModule("net=4,http=1");
    li::UpdateGlobalVLogLevel(round % 2 == 0 ? 5 : 6);
    for (const auto& site : sites) {
      EXPECT_TRUE(IsLevel(*site, li::VLogLevel(site->file()))) << site->file();
    }
    for (auto& site : sites) all_sites.push_back(std::move(site));
  }
  li::SetVModuleListHeadForTestOnly(nullptr);  // the sites die here
}

// Sites registered while another thread updates compute the level of the
// configuration that was current; none keeps a stale one.
TEST(VLogSiteConcurrent, RegistrationDuringUpdatesKeepsNoStaleLevel) {
  constexpr int kSites = 2000;
  std::vector<std::unique_ptr<li::VLogSite>> sites;
  std::vector<std::string> names;
  names.reserve(kSites);
  for (int i = 0; i < kSites; ++i) names.push_back("dir/f" + std::to_string(i % 7) + ".cc");
  for (int i = 0; i < kSites; ++i) {
    sites.push_back(std::make_unique<li::VLogSite>(names[i].c_str()));
  }
  std::atomic<bool> done{false};
  std::thread updater([&] {
    int i = 0;
    while (!done.load()) {
      li::UpdateVModule(i % 2 ? "f1=3,f2*=4" : "f3=1");
      li::PrependVModule("f5", i % 5);
      ++i;
    }
  });
  std::vector<std::thread> registrars;
  for (int t = 0; t < 4; ++t) {
    registrars.emplace_back([&, t] {
      for (int i = t; i < kSites; i += 4) sites[i]->IsEnabled(0);
    });
  }
  for (std::thread& th : registrars) th.join();
  done.store(true);
  updater.join();
  // No configuration change since the updater's last one: the cached levels
  // must already match.
  for (const auto& site : sites) {
    EXPECT_TRUE(IsLevel(*site, li::VLogLevel(site->file()))) << site->file();
  }
  li::SetVModuleListHeadForTestOnly(nullptr);
}

}  // namespace
