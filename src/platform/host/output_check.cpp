/*
 * Finds clashes by comparing file identities, not path text, so two spellings of one file still
 * match. Each output is held against the inputs first, then against the outputs before it.
 */
#include "platform/host/output_check.h"

#include <optional>

#include "platform/host/file_identity.h"

namespace zv::host {
namespace {

struct Identified {
  // Points into the caller's vector, which must outlive this entry.
  const NamedPath* named;
  FileIdentity id;
};

std::vector<Identified> identifyAll(const std::vector<NamedPath>& paths) {
  std::vector<Identified> all;
  for (const NamedPath& p : paths) {
    const std::optional<FileIdentity> id = identifyFile(p.path);
    // Paths without an identity, or of kind Other, drop out here and so cannot clash.
    if (id && id->kind != FileIdentity::Kind::Other) all.push_back({&p, *id});
  }
  return all;
}

std::string both(const NamedPath& output, const NamedPath& other) {
  return output.what + " " + output.path + " is the same file as " + other.what + " " + other.path;
}

}  // namespace

std::string outputClash(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs) {
  const std::vector<Identified> in = identifyAll(inputs);
  const std::vector<Identified> out = identifyAll(outputs);
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (const Identified& input : in) {
      if (out[i].id == input.id) return both(*out[i].named, *input.named) + ", which would be overwritten";
    }
    // Stopping below i tests each pair once and never an output against itself.
    for (std::size_t j = 0; j < i; ++j) {
      if (out[i].id == out[j].id) return both(*out[i].named, *out[j].named) + ": two outputs cannot share a file";
    }
  }
  return {};
}

}  // namespace zv::host
