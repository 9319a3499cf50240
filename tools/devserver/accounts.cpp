/*
 * Issues and checks sign-in credentials held in maps, each keyed so that one lookup answers a
 * request. A code stored under an e-mail is exchanged by verify for a token, which then leads back
 * to that e-mail until it is revoked or expired. Tickets also lead to an e-mail, but only once.
 * One mutex guards all three maps.
 */
#include <random>

#include "state.hpp"

namespace devserver {

namespace {

// The distribution includes both ends, hence the minus one; the alphabet must not be empty, or the
// bound wraps around.
std::string random_text(std::size_t length, std::string_view alphabet) {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(engine)];
  return text;
}

// Doesn't lock: the caller must already hold the mutex.
std::optional<std::string> take(std::map<std::string, std::string>& map, const std::string& key,
                                bool erase) {
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  std::string value = found->second;
  if (erase) map.erase(found);
  return value;
}

}  // namespace

std::string Accounts::new_code(const std::string& email) {
  std::string code = random_text(6, "0123456789");
  std::lock_guard lock(mutex_);
  // A newer code replaces the pending one, so the earlier code stops working.
  codes_[email] = code;
  return code;
}

bool Accounts::has_pending_code(const std::string& email) {
  std::lock_guard lock(mutex_);
  return codes_.contains(email);
}

std::optional<std::string> Accounts::verify(const std::string& email, const std::string& code) {
  std::lock_guard lock(mutex_);
  auto pending = codes_.find(email);
  // A wrong code leaves the pending one in place for another try.
  if (pending == codes_.end() || pending->second != code) return std::nullopt;
  codes_.erase(pending);
  std::string token = random_text(40, "abcdefghijklmnopqrstuvwxyz0123456789");
  tokens_[token] = email;
  return token;
}

std::optional<std::string> Accounts::email_for_token(const std::string& token) {
  std::lock_guard lock(mutex_);
  return take(tokens_, token, false);
}

void Accounts::revoke(const std::string& token) {
  std::lock_guard lock(mutex_);
  tokens_.erase(token);
}

// Pending codes and tickets survive this.
void Accounts::expire_all() {
  std::lock_guard lock(mutex_);
  tokens_.clear();
}

std::string Accounts::new_ticket(const std::string& email) {
  std::string ticket = random_text(32, "abcdefghijklmnopqrstuvwxyz0123456789");
  std::lock_guard lock(mutex_);
  tickets_[ticket] = email;
  return ticket;
}

std::optional<std::string> Accounts::redeem_ticket(const std::string& ticket) {
  std::lock_guard lock(mutex_);
  return take(tickets_, ticket, true);
}

std::optional<std::string> Accounts::last_code(const std::string& email) {
  std::lock_guard lock(mutex_);
  return take(codes_, email, false);
}

}  // namespace devserver
