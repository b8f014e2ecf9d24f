// A file system held in memory, for the fuzz targets: files and folders by
// full path, whole-file reads cut into short pieces, and a size on disk that
// may differ from the bytes held (a file that changed after it was read).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

// Every path is an exact key in one ordered map, with no normalising, so "/models/x" and
// "/models//x" are different nodes. Adding a path that is already there replaces its node.
class MemoryFileSystem final : public FileSystem {
 public:
  struct Node {
    EntryKind kind = EntryKind::kRegular;
    std::string bytes;
    // FileSize reports this when it is set, while every read still returns the held bytes.
    std::optional<int64_t> size_on_disk;  // when not the number of bytes
  };

  void AddFile(const std::string& path, std::string bytes, std::optional<int64_t> size_on_disk = std::nullopt) {
    nodes_[path] = Node{EntryKind::kRegular, std::move(bytes), size_on_disk};
  }
  void AddNode(const std::string& path, EntryKind kind) { nodes_[path] = Node{kind, {}, std::nullopt}; }

  // Reads through OpenRegularFile give at most this many bytes at a time.
  void SetReadPiece(size_t piece) { read_piece_ = std::max<size_t>(piece, 1); }

  // Gives ENOENT for a path that is not held and EINVAL for a folder or other node. The open file
  // reads the node's string by reference, so adding the same path again changes what it reads.
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    const Node* node = Find(path);
    if (node == nullptr || node->kind != EntryKind::kRegular) {
      error = node == nullptr ? ENOENT : EINVAL;
      return nullptr;
    }
    error = 0;
    return std::make_unique<MemoryOpenFile>(node->bytes, read_piece_);
  }

  // A path that is not held also reports kOther, so a caller cannot tell it from a node added as
  // kOther.
  EntryKind KindOf(const std::string& path) override {
    const Node* node = Find(path);
    return node == nullptr ? EntryKind::kOther : node->kind;
  }

  std::optional<int64_t> FileSize(const std::string& path) override {
    const Node* node = Find(path);
    if (node == nullptr || node->kind != EntryKind::kRegular) return std::nullopt;
    return node->size_on_disk.value_or(static_cast<int64_t>(node->bytes.size()));
  }

  // Returns fewer than `count` bytes when the file is shorter, and ignores the read piece.
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override {
    const Node* node = Find(path);
    if (node == nullptr || node->kind != EntryKind::kRegular) return std::nullopt;
    return node->bytes.substr(0, count);
  }

  // Returns the whole file at once, whatever the read piece. A folder or other node also gives
  // ENOENT.
  FileRead ReadWholeFile(const std::string& path) override {
    FileRead read;
    const Node* node = Find(path);
    if (node == nullptr || node->kind != EntryKind::kRegular) {
      read.error = ENOENT;
      return read;
    }
    read.bytes = node->bytes;
    return read;
  }

  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override {
    // "/models" and "/models/" both give the prefix "/models/", and "/models" must then be held as
    // a folder. With an empty path, every key without a slash is listed.
    const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    if (!prefix.empty() && KindOf(prefix.substr(0, prefix.size() - 1)) != EntryKind::kFolder) return std::nullopt;
    std::vector<FolderEntry> entries;
    // The map is ordered, so all keys with the prefix lie together from lower_bound onward.
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
      const std::string rest = it->first.substr(prefix.size());
      // Deeper nodes are left out. For example, "/models/a/b" is not listed under "/models".
      if (rest.empty() || rest.find('/') != std::string::npos) continue;
      // Newest first, so the checks cannot lean on the order of a listing.
      entries.insert(entries.begin(), FolderEntry{rest, EntryKind::kUnknown});
    }
    return entries;
  }

  // Trailing slashes are stripped, so "/models/" finds "/models".
  std::optional<FolderId> IdentityOf(const std::string& path) override {
    std::string key = path;
    while (!key.empty() && key.back() == '/') key.pop_back();
    const auto found = nodes_.find(key);
    if (found == nodes_.end() || found->second.kind != EntryKind::kFolder) return std::nullopt;
    // The second number is the folder's place in the map, so adding a node that sorts before it
    // changes that folder's identity.
    return FolderId{1, static_cast<uint64_t>(std::distance(nodes_.begin(), found))};
  }

 private:
  class MemoryOpenFile final : public OpenFile {
   public:
    MemoryOpenFile(const std::string& bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
    std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t count) override {
      // Reading at or past the end gives 0 bytes.
      if (offset >= bytes_.size()) return 0;
      // For example, with 10 bytes, a piece of 4, offset 8 and count 100, the read gives 2 bytes.
      const size_t n = std::min({count, piece_, bytes_.size() - static_cast<size_t>(offset)});
      std::memcpy(buffer, bytes_.data() + offset, n);
      return n;
    }

   private:
    const std::string& bytes_;
    size_t piece_;
  };

  const Node* Find(const std::string& path) const {
    const auto found = nodes_.find(path);
    return found == nodes_.end() ? nullptr : &found->second;
  }

  std::map<std::string, Node> nodes_;
  // Reads come in pieces of 1 MiB until SetReadPiece is called.
  size_t read_piece_ = size_t{1} << 20;
};
