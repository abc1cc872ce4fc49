// The asset manifest: the palette and one entry per image or sound the game ships.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "Paint.h"

namespace assetgen {

// A named colour family: the subject colours, the brand colours, the night-sky background.
struct Swatch {
    Color base, light, dark;
    Color ink;  // text and emblems drawn on the base colour
};

class Manifest;

// One manifest entry, with typed access to the fields its drawing routine reads.
class Asset {
public:
    Asset(const nlohmann::json& entry, const Manifest& manifest)
        : json_(entry), manifest_(&manifest) {}

    std::string file() const { return json_.at("file").get<std::string>(); }
    std::string kind() const { return json_.at("kind").get<std::string>(); }
    int width() const { return json_.at("size").at(0).get<int>(); }
    int height() const { return json_.at("size").at(1).get<int>(); }
    bool isImage() const { return json_.contains("size"); }

    bool has(const char* key) const { return json_.contains(key); }
    std::string text(const char* key, const std::string& fallback = "") const;
    double number(const char* key, double fallback) const;
    bool flag(const char* key, bool fallback) const;
    std::vector<std::string> texts(const char* key) const;
    // A colour field: "#RRGGBB[AA]", a swatch name ("maths" is its base colour) or
    // "swatch.part" (part: base, light, dark, ink).
    Color color(const char* key, const std::string& fallback = "#FFFFFF") const;
    std::vector<Color> colors(const char* key) const;
    // A field naming a whole swatch.
    const Swatch& swatch(const char* key) const;
    const nlohmann::json& json() const { return json_; }

private:
    const nlohmann::json& json_;
    const Manifest* manifest_;
};

class Manifest {
public:
    // Throws std::runtime_error with a readable reason when the file is unusable.
    explicit Manifest(const std::string& path);
    // Entries refer back to the manifest, so it stays where it was made.
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    const std::vector<Asset>& assets() const { return assets_; }
    const Asset* find(const std::string& file) const;
    const Swatch& swatch(const std::string& name) const;
    Color resolve(const std::string& colour) const;

private:
    nlohmann::json json_;
    std::map<std::string, Swatch> swatches_;
    std::vector<Asset> assets_;
};

}  // namespace assetgen
