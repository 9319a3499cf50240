// Runs the url-inspect program on a file of lines and reads its JSON output.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Owns one directory and deletes it with its contents at the end of its scope. Copying is ruled
// out because two owners would both delete the same path.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "url-inspect-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in the buffer. On failure path_ stays
    // empty, which the destructor takes as nothing to delete.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Output lines of the tool for the given input, and its exit status.
std::vector<std::string> run_inspect(const std::string& input, int& status) {
  TempDir dir;
  EXPECT_FALSE(dir.path().empty()) << "no temporary directory";
  const auto input_path = dir.path() / "input.txt";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the tool opens the file.
  std::ofstream(input_path, std::ios::binary) << input;
  const std::string command =
      std::string("'") + QUORVEL_URL_INSPECT + "' < '" + input_path.string() + "'";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  // The status is left untouched here; the callers start it at -1, so their check for 0 fails.
  if (!pipe) return lines;
  std::string current;
  // An int keeps EOF apart from the byte 0xFF.
  for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
    if (ch == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(ch));
    }
  }
  status = pclose(pipe);
  return lines;
}

TEST(UrlInspect, OneJsonObjectPerLine) {
  int status = -1;
  const std::vector<std::string> lines = run_inspect(
      "https://user:pw@Quorvel.app:8443/a/../b?q=1#top\n"
      "../c?x\thttps://quorvel.app/a/b/\n"
      "web/app\n"
      "x\tnot a base\n"
      "sc:a\"b\\c\n",
      status);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(lines[0], R"({"href":"https://user:pw@quorvel.app:8443/b?q=1#top","protocol":"https:",)"
                      R"("username":"user","password":"pw","host":"quorvel.app:8443",)"
                      R"("hostname":"quorvel.app","port":"8443","pathname":"/b","search":"?q=1",)"
                      R"("hash":"#top"})");

  // A tab separates the URL from its base. The base path "/a/b/" loses its empty last segment,
  // ".." then drops "b", and "c" gives "/a/c".
  const json resolved = json::parse(lines[1]);
  EXPECT_EQ(resolved["href"], "https://quorvel.app/a/c?x");

  EXPECT_EQ(lines[2], R"({"error":"relative URL without a base"})");

  const json bad_base = json::parse(lines[3]);
  ASSERT_TRUE(bad_base.contains("error"));
  // Only part of the text is compared, so further words around it are allowed.
  EXPECT_NE(bad_base["error"].get<std::string>().find("relative URL without a base"),
            std::string::npos);

  // Quotes and backslashes in components are escaped in the JSON.
  const json escaped = json::parse(lines[4]);
  EXPECT_EQ(escaped["pathname"], "a\"b\\c");
}

TEST(UrlInspect, EmptyInputPrintsNothing) {
  int status = -1;
  EXPECT_TRUE(run_inspect("", status).empty());
  EXPECT_EQ(status, 0);
}

}  // namespace
