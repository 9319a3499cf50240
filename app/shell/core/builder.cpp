/*
 * Gathers the parts of an application, moves them into a Core and initializes it; the App that
 * build returns cleans up that core when it is destroyed or assigned over.
 */
#include "shell/builder.hpp"

#include "shell/core.hpp"

namespace shell {

Builder::Builder(std::unique_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

std::expected<App, std::string> Builder::build(Config config) {
  // The parts are moved out, so even a failed build leaves the builder without its runtime.
  auto core = std::make_shared<Core>(std::move(runtime_), std::move(plugins_), std::move(handler_),
                                     std::move(setup_));
  if (auto ready = core->init(std::move(config)); !ready) return std::unexpected(ready.error());
  return App(core);
}

App& App::operator=(App&& other) noexcept {
  // Assigning an App to itself must not clean up the core it goes on using.
  if (this != &other) {
    if (core_) core_->cleanup();
    core_ = std::move(other.core_);
  }
  return *this;
}

App::~App() {
  // Does nothing more after run, since a core cleans up only once.
  if (core_) core_->cleanup();
}

int App::run(RunEventHandler on_event) {
  return core_->run(on_event);
}

}  // namespace shell
