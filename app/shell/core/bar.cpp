/*
 * Builds the rows of a window's bar from three sources: the hang offer, the open prompts and the
 * downloads, in that order. Each change to a source ends in update(), which rebuilds the whole
 * model and renders it only if it differs from the last one. Presses come back through press(),
 * which checks them against the model last built and routes them by section.
 */
#include "shell/bar.hpp"

#include <algorithm>
#include <utility>

namespace shell {

namespace {

constexpr int kWait = 0;
constexpr int kReload = 1;

BarRow hang_row() {
  return BarRow{
      .id = {BarSection::hang, 0},
      .tone = BarTone::warning,
      .text = "Quorvel isn’t responding",
      .detail = {},
      .progress = std::nullopt,
      .buttons = {{.label = "_Wait", .name = "Wait", .choice = kWait, .close = false},
                  {.label = "_Reload", .name = "Reload", .choice = kReload, .close = false}}};
}

}  // namespace

void WindowBar::offer_hang(bool shown, std::function<void(HangChoice)> chosen) {
  hang_shown_ = shown;
  hang_chosen_ = shown ? std::move(chosen) : nullptr;
  update();
}

// Asking again under a key replaces the open prompt; the earlier callback is dropped without being
// called.
void WindowBar::ask(std::uint64_t key, BarPrompt prompt, std::function<void(int)> answered) {
  prompts_[key] = Asked{std::move(prompt), std::move(answered)};
  update();
}

// The callback is dropped unanswered. An unknown key changes nothing.
void WindowBar::withdraw(std::uint64_t key) {
  if (prompts_.erase(key) != 0) update();
}

void WindowBar::show_downloads(std::vector<BarRow> rows) {
  // The section is set here whatever the caller gave, since press() and focus_moved() route by it.
  for (auto& row : rows) row.id.section = BarSection::downloads;
  downloads_ = std::move(rows);
  update();
}

// A press for a row or button that the current model no longer holds is ignored, such as one that
// arrives after its prompt was withdrawn.
void WindowBar::press(BarRowId row, int choice) {
  auto shown = std::find_if(model_.rows.begin(), model_.rows.end(),
                            [&](const BarRow& candidate) { return candidate.id == row; });
  if (shown == model_.rows.end()) return;
  bool offered = std::any_of(shown->buttons.begin(), shown->buttons.end(),
                             [&](const BarButton& button) { return button.choice == choice; });
  if (!offered) return;
  switch (row.section) {
    case BarSection::hang:
      // The recovery decides whether the offer goes; a copy, as it may withdraw it.
      if (auto chosen = hang_chosen_)
        chosen(choice == kReload ? HangChoice::reload : HangChoice::wait);
      return;
    case BarSection::prompt: {
      // Not checked against end(): the row was found in model_, and update() follows each change
      // to prompts_, so the key is still there.
      auto asked = prompts_.find(row.item);
      // The callback is moved out and the prompt removed before the call, so the callback may ask
      // again under the same key without its new prompt being erased.
      auto answered = std::move(asked->second.answered);
      prompts_.erase(asked);
      update();
      if (answered) answered(choice);
      return;
    }
    case BarSection::downloads:
      if (downloads_pressed_) downloads_pressed_(row.item, choice);
      return;
  }
}

// Focus on a row of another section is reported like no focus at all.
void WindowBar::focus_moved(std::optional<BarRowId> row) {
  if (!downloads_focus_) return;
  if (row && row->section == BarSection::downloads)
    downloads_focus_(row->item);
  else
    downloads_focus_(std::nullopt);
}

void WindowBar::update() {
  BarModel next;
  if (hang_shown_) next.rows.push_back(hang_row());
  for (const auto& [key, asked] : prompts_)
    next.rows.push_back(BarRow{.id = {BarSection::prompt, key},
                               .tone = asked.prompt.tone,
                               .text = asked.prompt.text,
                               .detail = {},
                               .progress = std::nullopt,
                               .buttons = asked.prompt.answers});
  next.rows.insert(next.rows.end(), downloads_.begin(), downloads_.end());
  if (next == model_) return;
  model_ = std::move(next);
  view_.render(model_);
}

}  // namespace shell
