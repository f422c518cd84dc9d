#pragma once

// The pictures a pupil is known by on a shared computer: simple things a
// young child can name. Each has a key (the picture's file stem, used in the
// class list) and the Arabic name a screen reader says.

#include <string>
#include <string_view>
#include <vector>

namespace pupils {

struct PictureName
{
    std::string_view key;    // e.g. "cat"; the file is <key>.png
    std::string_view arabic; // e.g. "قطة"
};

// Every picture, in the order free ones are handed out.
const std::vector<PictureName> &pictureNames();

// The Arabic name of a picture, or an empty view for an unknown key.
std::string_view arabicPictureName(std::string_view key);

bool isPicture(std::string_view key);

} // namespace pupils
