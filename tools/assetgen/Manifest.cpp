/*
 * Loads the JSON manifest once, turns its palette into swatches and wraps its asset entries in
 * typed readers. The constructor parses the text, fills the swatch map, then builds the assets,
 * which keep references into the parsed JSON and a pointer back to the manifest. Colour fields are
 * read later and go through resolve, which handles hex itself and leaves names to the swatch
 * lookup.
 */
#include "Manifest.h"

#include <fstream>
#include <set>
#include <stdexcept>

namespace assetgen {

namespace {

Color parseOrThrow(const std::string& hex) {
    auto c = Color::parse(hex);
    if (!c) throw std::runtime_error("not a colour: " + hex);
    return *c;
}

}  // namespace

// The fallback covers an absent key; a present value of the wrong type makes the JSON library
// throw instead.
std::string Asset::text(const char* key, const std::string& fallback) const {
    return json_.contains(key) ? json_.at(key).get<std::string>() : fallback;
}

double Asset::number(const char* key, double fallback) const {
    return json_.contains(key) ? json_.at(key).get<double>() : fallback;
}

bool Asset::flag(const char* key, bool fallback) const {
    return json_.contains(key) ? json_.at(key).get<bool>() : fallback;
}

std::vector<std::string> Asset::texts(const char* key) const {
    if (!json_.contains(key)) return {};
    return json_.at(key).get<std::vector<std::string>>();
}

// The fallback is resolved just like a stored value, so it too may be hex, a swatch name or a
// dotted part.
Color Asset::color(const char* key, const std::string& fallback) const {
    return manifest_->resolve(json_.contains(key) ? json_.at(key).get<std::string>() : fallback);
}

std::vector<Color> Asset::colors(const char* key) const {
    std::vector<Color> out;
    for (const std::string& name : texts(key)) out.push_back(manifest_->resolve(name));
    return out;
}

const Swatch& Asset::swatch(const char* key) const {
    return manifest_->swatch(json_.at(key).get<std::string>());
}

Manifest::Manifest(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open manifest " + path);
    try {
        json_ = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("manifest " + path + " is not JSON: " + e.what());
    }
    // Light and dark fall back to the swatch's own base and ink to white, so base is the one
    // required part.
    for (const auto& [name, swatch] : json_.at("palette").items()) {
        Swatch s;
        s.base = parseOrThrow(swatch.at("base").get<std::string>());
        s.light = parseOrThrow(swatch.value("light", swatch.at("base").get<std::string>()));
        s.dark = parseOrThrow(swatch.value("dark", swatch.at("base").get<std::string>()));
        s.ink = parseOrThrow(swatch.value("ink", std::string("#FFFFFF")));
        swatches_[name] = s;
    }
    std::set<std::string> seen;
    for (const auto& entry : json_.at("assets")) {
        const std::string file = entry.at("file").get<std::string>();
        if (!seen.insert(file).second)
            throw std::runtime_error("manifest lists " + file + " twice");
        // The asset keeps a reference to this entry, so json_ must not be changed or replaced
        // afterwards.
        assets_.emplace_back(entry, *this);
    }
}

const Asset* Manifest::find(const std::string& file) const {
    for (const Asset& a : assets_) {
        if (a.file() == file) return &a;
    }
    return nullptr;
}

const Swatch& Manifest::swatch(const std::string& name) const {
    auto it = swatches_.find(name);
    if (it == swatches_.end()) throw std::runtime_error("no swatch named " + name);
    return it->second;
}

// For "maths.light" the dot is at 5, so the swatch is "maths" and the part "light". Without a dot,
// substr takes the whole name and the base colour is returned.
Color Manifest::resolve(const std::string& colour) const {
    if (!colour.empty() && colour[0] == '#') return parseOrThrow(colour);
    const auto dot = colour.find('.');
    const Swatch& s = swatch(colour.substr(0, dot));
    if (dot == std::string::npos) return s.base;
    const std::string part = colour.substr(dot + 1);
    if (part == "base") return s.base;
    if (part == "light") return s.light;
    if (part == "dark") return s.dark;
    if (part == "ink") return s.ink;
    throw std::runtime_error("no colour part " + part + " in " + colour);
}

}  // namespace assetgen
