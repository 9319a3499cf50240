/*
 * Lets a page's first download that the user did not start go through, and holds later ones until
 * one question is answered. started() keeps the waiting answers in held_; answered() releases them
 * together and its choice stands until the next page_load(). A page load or the gate's destruction
 * refuses those still held.
 */
#include "shell/download_gate.hpp"

#include <utility>

namespace shell {

DownloadGate::~DownloadGate() {
  if (held_.empty()) return;
  bar_.withdraw(kQuestionKey);
  for (auto& answer : std::exchange(held_, {})) answer(false);
}

void DownloadGate::page_load(std::string origin) {
  origin_ = std::move(origin);
  unasked_ = 0;
  said_ = Said::nothing;
  if (held_.empty()) return;
  bar_.withdraw(kQuestionKey);
  // held_ is emptied before the answers run, so one that calls back into started() does not alter
  // the list being walked.
  for (auto& answer : std::exchange(held_, {})) answer(false);
}

void DownloadGate::started(bool by_user, Answer answer) {
  // The test stops at by_user, so downloads the user started do not use up the one free pass.
  if (by_user || ++unasked_ == 1 || said_ == Said::allow) return answer(true);
  if (said_ == Said::block) return answer(false);
  held_.push_back(std::move(answer));
  if (held_.size() > 1) return;  // asked already
  const std::string site = origin_.empty() ? std::string("This page") : origin_;
  BarPrompt prompt{
      .text = site + " wants to download several files",
      .answers = {{.label = "_Allow",
                   .name = "Allow " + site + " to download several files",
                   .choice = static_cast<int>(Choice::allow)},
                  {.label = "_Block",
                   .name = "Block " + site + " from downloading several files",
                   .choice = static_cast<int>(Choice::block)}},
      .tone = BarTone::warning,
  };
  if (note_) note_(prompt.text);
  bar_.ask(kQuestionKey, std::move(prompt), [this](int choice) {
    answered(choice == static_cast<int>(Choice::allow) ? Said::allow : Said::block);
  });
}

void DownloadGate::answered(Said said) {
  said_ = said;
  if (note_) note_(said == Said::allow ? "several files allowed" : "several files blocked");
  for (auto& answer : std::exchange(held_, {})) answer(said == Said::allow);
}

}  // namespace shell
