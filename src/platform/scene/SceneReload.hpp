// Bringing a running scene up to date with an edited scene file (live reload):
// the values its components were given in the file, where the file changed.
#pragma once

#include <string>
#include <vector>

namespace swathe {

class Scene;
class TemplateDef;

// For every object that `before` and `after` both hold (by its path of names
// from a root) and every component of a type they both give it, writes into
// the running scene's component each plain value (number, flag, text, vector,
// colour, template name; in records and lists too) that `after` sets
// differently from `before`; a list of another length is taken whole. Values
// the game has changed since, but the file did not, stay. References to
// objects (and lists of another length that hold them), poses and the object
// tree itself are left as they are: the tree's changes come back as one line
// each, for the log.
std::vector<std::string> ApplySceneChanges(Scene& scene, const TemplateDef& before,
                                           const TemplateDef& after);

}  // namespace swathe
