#pragma once
// The program's report of its scene's models: a page title "models:<tag>" makes it write one
// "model <tag> <id> kind <k> primitive <p> facets <n> size <x> <y> <z> bottom <z> selected <s>
// colour <c> text <text>" line per model.

#include <sstream>
#include <string>
#include <vector>

namespace zq::test {

struct ModelLine {
    int id = 0, kind = -1, primitive = -1, facets = -1, selected = -1;
    unsigned colour = 0;
    double x = 0, y = 0, z = 0, bottom = 0;
    std::string text;
};

// The model lines of `tag` among the report's lines, in the scene's order.
inline std::vector<ModelLine> ModelLinesOf(const std::vector<std::string>& report, const std::string& tag) {
    std::vector<ModelLine> models;
    const std::string prefix = "model " + tag + " ";
    for (const auto& line : report) {
        if (line.rfind(prefix, 0) != 0) continue;
        ModelLine model;
        std::istringstream in(line.substr(prefix.size()));
        std::string word;
        in >> model.id >> word >> model.kind >> word >> model.primitive >> word >> model.facets >> word >> model.x >>
            model.y >> model.z >> word >> model.bottom >> word >> model.selected >> word >> model.colour >> word;
        std::getline(in, model.text);
        if (!model.text.empty() && model.text[0] == ' ') model.text.erase(0, 1);
        models.push_back(model);
    }
    return models;
}

}  // namespace zq::test
