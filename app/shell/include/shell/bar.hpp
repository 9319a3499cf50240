#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/view_recovery.hpp"

namespace shell {

// The band above the page where a window tells the user what needs them, without blocking
// the page: the offer for a page that does not answer, the program's questions, the
// downloads. Decided here, drawn by each backend as the model says.

enum class BarTone { info, warning, error };

// One control of a row. Every control has a name a screen reader can say, and one that names
// what it acts on ("Open report.pdf", not "Open").
struct BarButton {
  std::string label;   // what it shows; "_" marks the letter that Alt presses it with
  std::string name;    // what a screen reader says
  int choice = 0;      // handed back to the row's owner when pressed
  bool close = false;  // drawn as the row's close button (×)
  friend bool operator==(const BarButton&, const BarButton&) = default;
};

// How far something is: named, with its value for a screen reader.
struct BarProgress {
  std::optional<double> fraction;  // between 0 and 1; nothing while it cannot be told
  std::string name;                // "Downloading report.pdf"
  std::string value;               // "25 %", or how much so far
  friend bool operator==(const BarProgress&, const BarProgress&) = default;
};

// Who a row belongs to, top to bottom in this order.
enum class BarSection { hang, prompt, downloads };

struct BarRowId {
  BarSection section = BarSection::downloads;
  std::uint64_t item = 0;  // the section's own number
  friend auto operator<=>(const BarRowId&, const BarRowId&) = default;
};

struct BarRow {
  BarRowId id;  // the same while the row is shown: a backend keeps its widgets by it
  BarTone tone = BarTone::info;
  std::string text;
  std::string detail;
  std::optional<BarProgress> progress;
  std::vector<BarButton> buttons;  // left to right; the keyboard reaches them in that order
  friend bool operator==(const BarRow&, const BarRow&) = default;
};

// What the bar shows: its rows from the top. No rows: the bar takes no room at all.
struct BarModel {
  std::vector<BarRow> rows;
  friend bool operator==(const BarModel&, const BarModel&) = default;
};

// A backend's drawing of the bar. `render` gets the whole model each time it changes; the
// backend keeps the widgets of rows whose id stays (and so the keyboard focus in them) and
// never lets the bar take more than a third of the window: what does not fit scrolls.
class BarView {
 public:
  virtual ~BarView() = default;
  virtual void render(const BarModel& model) = 0;
};

// A question of the program's on the bar: a text and its answers.
struct BarPrompt {
  std::string text;
  std::vector<BarButton> answers;  // `choice` is the answer's number
  BarTone tone = BarTone::info;
};

// The bar of one window: puts together what each part of the window wants shown and hands
// the user's presses back to that part. Main thread only; a handler may change the bar.
class WindowBar {
 public:
  using Pressed = std::function<void(std::uint64_t item, int choice)>;

  explicit WindowBar(BarView& view) : view_(view) {}
  WindowBar(const WindowBar&) = delete;
  WindowBar& operator=(const WindowBar&) = delete;

  // "Quorvel isn’t responding" with "Wait" and "Reload", first of all; or its withdrawal.
  void offer_hang(bool shown, std::function<void(HangChoice)> chosen = {});
  // A question below the hang offer, replacing one under the same key; withdrawn when
  // answered or by `withdraw`.
  void ask(std::uint64_t key, BarPrompt prompt, std::function<void(int answer)> answered);
  void withdraw(std::uint64_t key);
  // The rows of the window's downloads (DownloadList) and where their presses go.
  void show_downloads(std::vector<BarRow> rows);
  void on_downloads_pressed(Pressed pressed) { downloads_pressed_ = std::move(pressed); }
  // Told which of the downloads' rows holds the keyboard focus (nothing: none does).
  void on_downloads_focus(std::function<void(std::optional<std::uint64_t> item)> focus) {
    downloads_focus_ = std::move(focus);
  }

  // The keyboard focus moved to a control of `row`, or off the bar (nothing).
  void focus_moved(std::optional<BarRowId> row);

  // The user pressed the button of `row` that hands back `choice`. A press on a row that has
  // gone (it changed on the way) does nothing.
  void press(BarRowId row, int choice);

  const BarModel& model() const { return model_; }

 private:
  struct Asked {
    BarPrompt prompt;
    std::function<void(int)> answered;
  };
  void update();

  BarView& view_;
  BarModel model_;
  bool hang_shown_ = false;
  std::function<void(HangChoice)> hang_chosen_;
  std::map<std::uint64_t, Asked> prompts_;
  std::vector<BarRow> downloads_;
  Pressed downloads_pressed_;
  std::function<void(std::optional<std::uint64_t>)> downloads_focus_;
};

}  // namespace shell
