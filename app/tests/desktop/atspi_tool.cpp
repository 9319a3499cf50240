// Reads a program's accessible tree as a screen reader does, through at-spi on the test's
// session bus, for the end-to-end tests: one line per object of the program's own process
// (the web page's, in another process, is left out), "<depth> <role>\t<name>\t<value>\t<states>",
// where <value> is a value's current number or a description, and <states> lists "focused",
// "showing" and "focusable" as they hold.
// Usage: atspi_tool tree <pid>
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string text_of(gchar* owned) {
  std::string text = owned != nullptr ? owned : "";
  g_free(owned);
  return text;
}

// Tabs and line breaks would split a line; names carry none of their own.
std::string flat(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n') c = ' ';
  return text;
}

std::string value_of(AtspiAccessible* object) {
  if (AtspiValue* value = atspi_accessible_get_value_iface(object)) {
    double current = atspi_value_get_current_value(value, nullptr);
    g_object_unref(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", current);
    std::string description = text_of(atspi_accessible_get_description(object, nullptr));
    return description.empty() ? text : std::string(text) + " " + description;
  }
  return text_of(atspi_accessible_get_description(object, nullptr));
}

std::string states_of(AtspiAccessible* object) {
  std::string states;
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  if (set == nullptr) return states;
  const std::pair<AtspiStateType, const char*> wanted[] = {{ATSPI_STATE_FOCUSED, "focused"},
                                                           {ATSPI_STATE_SHOWING, "showing"},
                                                           {ATSPI_STATE_FOCUSABLE, "focusable"}};
  for (const auto& [state, name] : wanted) {
    if (!atspi_state_set_contains(set, state)) continue;
    if (!states.empty()) states += ",";
    states += name;
  }
  g_object_unref(set);
  return states;
}

void print_tree(AtspiAccessible* object, guint pid, int depth) {
  if (depth > 40) return;
  if (atspi_accessible_get_process_id(object, nullptr) != pid) return;
  std::string role = text_of(atspi_accessible_get_role_name(object, nullptr));
  std::string name = text_of(atspi_accessible_get_name(object, nullptr));
  std::printf("%d %s\t%s\t%s\t%s\n", depth, role.c_str(), flat(name).c_str(),
              flat(value_of(object)).c_str(), states_of(object).c_str());
  gint children = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (child == nullptr) continue;
    print_tree(child, pid, depth + 1);
    g_object_unref(child);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "tree") != 0) {
    std::fprintf(stderr, "usage: %s tree <pid>\n", argv[0]);
    return 2;
  }
  if (atspi_init() < 0) {
    std::fprintf(stderr, "at-spi is not available\n");
    return 1;
  }
  auto pid = static_cast<guint>(std::strtoul(argv[2], nullptr, 10));
  AtspiAccessible* desktop = atspi_get_desktop(0);
  int found = 0;
  gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == pid) {
      print_tree(app, pid, 0);
      ++found;
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  if (found == 0) {
    std::fprintf(stderr, "no accessible application of process %u\n", pid);
    return 1;
  }
  return 0;
}
