/*
 * Keeps the social network and the install attribution in use, each in its own slot that Main
 * reads and SetMain refills. The local substitutes turn their calls into JSON arguments for the
 * shared event log, while the recording doubles append them to a list in memory. Initialize only
 * queues its callback; Poll, or FinishInitialize on the double, later marks the service
 * initialised and runs what was queued.
 */
#include "platform/services/ServiceSdks.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/services/EventLog.hpp"
#include "platform/services/ServiceConfig.hpp"

namespace swathe {
namespace {

using Json = nlohmann::json;

// Never holds null: it is filled on first use and SetMain swaps null for a new substitute, so Main
// can dereference it unchecked.
std::unique_ptr<SocialNetwork>& MainSocial() {
  static std::unique_ptr<SocialNetwork> s = std::make_unique<LocalSocialNetwork>();
  return s;
}

std::unique_ptr<InstallAttribution>& MainAttribution() {
  static std::unique_ptr<InstallAttribution> a = std::make_unique<OffAttribution>();
  return a;
}

// Writes one line without indentation. Invalid UTF-8 in an argument is replaced by U+FFFD; the
// library's default handler would throw instead.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void Record(std::string_view service, std::string_view call, const Json& args = Json::object()) {
  EventLog::Main().Append(service, call, Dump(args));
}

}  // namespace

SocialNetwork& SocialNetwork::Main() { return *MainSocial(); }

SocialNetwork& SocialNetwork::SetMain(std::unique_ptr<SocialNetwork> social) {
  // The assignment destroys the previous service, so a reference obtained from Main() before this
  // must not be used afterwards.
  MainSocial() = social ? std::move(social) : std::make_unique<LocalSocialNetwork>();
  return *MainSocial();
}

InstallAttribution& InstallAttribution::Main() { return *MainAttribution(); }

InstallAttribution& InstallAttribution::SetMain(std::unique_ptr<InstallAttribution> a) {
  MainAttribution() = a ? std::move(a) : std::make_unique<OffAttribution>();
  return *MainAttribution();
}

// ---- local substitutes ----

bool LocalSocialNetwork::IsInitialized() {
  Record("social", "isInitialized", {{"result", initialized_}});
  return initialized_;
}

void LocalSocialNetwork::Initialize(std::function<void()> done) {
  Record("social", "initialize");
  // Queued even when empty, because a non-empty list is what makes Poll finish the initialising.
  pending_.push_back(std::move(done));
}

void LocalSocialNetwork::ActivateApp() { Record("social", "activateApp"); }

void LocalSocialNetwork::Poll() {
  if (pending_.empty()) return;
  // Set before the callbacks run, so one that asks IsInitialized() already gets true.
  initialized_ = true;
  // A callback may ask for more; those finish on the next Poll.
  std::vector<std::function<void()>> due;
  due.swap(pending_);
  for (auto& done : due)
    if (done) done();
}

void LocalAttribution::SetDeveloperKey(std::string_view key) {
  // Masked before the arguments are built, so the log only receives the shortened form.
  Record("attribution", "setDeveloperKey", {{"key", MaskKey(key)}});
}

void LocalAttribution::SetAppId(std::string_view appId) {
  Record("attribution", "setAppId", {{"appId", appId}});
}

void LocalAttribution::Start(std::string_view key, std::string_view callbackObject) {
  Record("attribution", "start", {{"key", MaskKey(key)}, {"callbackObject", callbackObject}});
}

void LocalAttribution::ReportEvent(std::string_view name, const EventValues& values) {
  Record("attribution", "reportEvent", {{"name", name}, {"values", values}});
}

// ---- recording doubles ----

bool RecordingSocialNetwork::IsInitialized() {
  calls.push_back({"isInitialized", {}});
  return initialized;
}

void RecordingSocialNetwork::Initialize(std::function<void()> done) {
  calls.push_back({"initialize", {}});
  pending.push_back(std::move(done));
}

void RecordingSocialNetwork::ActivateApp() { calls.push_back({"activateApp", {}}); }

void RecordingSocialNetwork::FinishInitialize() {
  initialized = true;
  std::vector<std::function<void()>> due;
  // A callback that calls Initialize again adds to the emptied list, not to the one being walked,
  // and waits for the next FinishInitialize.
  due.swap(pending);
  for (auto& done : due)
    if (done) done();
}

// Matches the exact call name, whatever the arguments were.
size_t RecordingSocialNetwork::Count(std::string_view call) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                           [&](const ServiceCall& c) { return c.call == call; }));
}

void RecordingAttribution::SetDeveloperKey(std::string_view key) {
  // Kept whole here, unlike in LocalAttribution.
  calls.push_back({"setDeveloperKey", {std::string(key)}});
}

void RecordingAttribution::SetAppId(std::string_view appId) {
  calls.push_back({"setAppId", {std::string(appId)}});
}

void RecordingAttribution::Start(std::string_view key, std::string_view callbackObject) {
  calls.push_back({"start", {std::string(key), std::string(callbackObject)}});
}

void RecordingAttribution::ReportEvent(std::string_view name, const EventValues& values) {
  ServiceCall c{"reportEvent", {std::string(name)}};
  // The map yields its keys in sorted order, so values b=2 and a=1 are recorded as "a=1", "b=2"
  // whatever order they were added in.
  for (const auto& [k, v] : values) c.args.push_back(k + "=" + v);
  calls.push_back(std::move(c));
}

}  // namespace swathe
