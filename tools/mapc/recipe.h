// A terrain recipe: the "key = value" text that says which extracts feed which map kinds, in
// which frame and box, with which label classes and airfield list.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::mapc {

struct RecipeEntry {
  std::string key;
  std::string value;
  std::size_t line = 0;
};

// A rectangle of the map frame in kilometres.
struct Box {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool Contains(double x, double y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
};

class Recipe {
 public:
  // Reads and checks the syntax and the key names; throws InputError naming file and line.
  static Recipe Load(const std::filesystem::path& path);

  const std::filesystem::path& Path() const { return path_; }

  const RecipeEntry* Find(std::string_view key) const;
  const RecipeEntry& Require(std::string_view key) const;
  // Every entry of a key that may repeat, in file order.
  std::vector<const RecipeEntry*> All(std::string_view key) const;
  // Every entry whose key starts with `prefix`, in file order.
  std::vector<const RecipeEntry*> WithPrefix(std::string_view prefix) const;

  [[noreturn]] void Fail(const RecipeEntry& entry, std::string_view what) const;

  // Typed readers of one entry; each fails with the entry's line.
  double Number(const RecipeEntry& entry) const;
  std::vector<double> Numbers(const RecipeEntry& entry, std::size_t count) const;
  Box BoxValue(const RecipeEntry& entry) const;
  // A map kind (a small whole number) or "none".
  std::optional<int> KindOrNone(const RecipeEntry& entry) const;
  int Kind(std::string_view text, const RecipeEntry& entry) const;
  bool Flag(const RecipeEntry& entry) const;
  // A path relative to the recipe's own folder.
  std::filesystem::path LocalPath(const RecipeEntry& entry) const;

 private:
  std::filesystem::path path_;
  std::vector<RecipeEntry> entries_;
};

}  // namespace vostrell::mapc
