// Indexed file engine room: file-name derivation (see file_names.h).
#include "isam/file_names.h"

#include "platform/file_system.h"

namespace quil::isam {

std::string ForceFileExtension(std::string_view name, std::string_view extension) {
  std::string out;
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && name.find_first_of("\\/", dot) == std::string_view::npos) {
    out.assign(name.substr(0, dot + 1));
  } else {
    out.assign(name);
    out += '.';
  }
  out += extension;
  return out;
}

SetFileNames DeriveFileNames(std::string_view name) {
  std::string text;
  bool dos = platform::FileSystem::IsDosPath(name);
  for (char c : name) {
    if (c != ' ' || !dos) text += c;
  }
  std::string_view all = text;
  std::string_view dataBase = all, indexBase = all;
  std::size_t semi = all.find(';');
  if (semi != std::string_view::npos) {
    dataBase = all.substr(0, semi);
    std::string_view rest = all.substr(semi + 1);
    indexBase = rest.substr(0, rest.find(';'));
  }
  return {ForceFileExtension(dataBase, "DAT"), ForceFileExtension(indexBase, "IX"),
          ForceFileExtension(dataBase, "DIA")};
}

}  // namespace quil::isam
