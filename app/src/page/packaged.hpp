#pragma once

#include <span>
#include <string>
#include <string_view>

#include "packaged_table.hpp"
#include "shell/config.hpp"
#include "shell/types.hpp"

namespace quorvel::resources {

// The table path a request of the packaged scheme asks for: query and fragment cut, the
// origin removed, one trailing "/" dropped, percent-decoded, one leading "/" dropped;
// "index.html" when nothing is left.
std::string requested_path(std::string_view origin, std::string_view request_url);

// The entry that answers a path: the path itself, then with ".html", then with
// "/index.html", and finally the document.
const PackagedEntry* find_entry(std::span<const PackagedEntry> table, std::string_view path);

// Answers one request from a table, decompressing the entry afresh.
shell::PackagedResponse serve(std::span<const PackagedEntry> table, std::string_view origin,
                              std::string_view request_url);

// Answers one request from the page compiled into the program.
shell::PackagedResponse serve_packaged(std::string_view request_url);

// The name the unreachable page knows a failure by, in its body's data-reason attribute.
std::string_view reason_name(shell::LoadFailure reason);

// The unreachable page stored in `page`, naming `reason`; the stored document names the
// general network failure.
std::string unreachable_document(const PackagedEntry& page, shell::LoadFailure reason);

// The same page as the one for a window whose web process ended twice in a row: "Quorvel
// stopped working" and "Reload" (its body's data-reason is "stopped").
std::string stopped_document(const PackagedEntry& page);

// The unreachable page compiled into the program.
std::string unreachable_page(shell::LoadFailure reason);

// Its form for a window whose web process ended twice in a row, compiled into the program.
std::string stopped_page();

}  // namespace quorvel::resources
