/*
 * Keeps the pictures and their Arabic names in one fixed table, built on the first call to
 * pictureNames() and shared after that. arabicPictureName looks a key up in that table by scanning
 * it, and isPicture is built on that lookup.
 */
#include "pictures.h"

#include <algorithm>

namespace pupils {

// The table is a static local, so it is built once and every call returns the same 48 entries; its
// string_views point at string literals and stay valid for the whole run.
const std::vector<PictureName> &pictureNames()
{
    // Far apart in shape and colour first, so that a small class gets
    // pictures that are easy to tell apart.
    static const std::vector<PictureName> list = {
        {"sun", "شمس"},          {"fish", "سمكة"},        {"tree", "شجرة"},
        {"car", "سيارة"},        {"apple", "تفاحة"},      {"house", "بيت"},
        {"star", "نجمة"},        {"cat", "قطة"},          {"boat", "قارب"},
        {"flower", "وردة"},      {"ball", "كرة"},         {"moon", "قمر"},
        {"bird", "عصفور"},       {"balloon", "بالون"},    {"key", "مفتاح"},
        {"heart", "قلب"},        {"umbrella", "مظلة"},    {"banana", "موزة"},
        {"cup", "كوب"},          {"butterfly", "فراشة"},  {"cloud", "غيمة"},
        {"book", "كتاب"},        {"carrot", "جزرة"},      {"bell", "جرس"},
        {"snail", "حلزون"},      {"rocket", "صاروخ"},     {"hat", "قبعة"},
        {"grapes", "عنب"},       {"clock", "ساعة"},       {"ladybug", "دعسوقة"},
        {"pencil", "قلم"},       {"mushroom", "فطر"},     {"kite", "طائرة ورقية"},
        {"cherry", "كرز"},       {"turtle", "سلحفاة"},    {"lamp", "مصباح"},
        {"leaf", "ورقة شجر"},    {"drum", "طبل"},         {"watermelon", "بطيخة"},
        {"candle", "شمعة"},      {"duck", "بطة"},         {"glasses", "نظارة"},
        {"rainbow", "قوس قزح"},  {"cake", "كعكة"},        {"anchor", "مرساة"},
        {"snowman", "رجل الثلج"}, {"mountain", "جبل"},    {"lemon", "ليمونة"},
    };
    return list;
}

std::string_view arabicPictureName(std::string_view key)
{
    const auto &list = pictureNames();
    // A linear scan for an exact, case-sensitive key match; an empty or unknown key finds nothing
    // and gives an empty view.
    const auto found = std::find_if(list.begin(), list.end(),
                                    [key](const PictureName &p) { return p.key == key; });
    return found == list.end() ? std::string_view{} : found->arabic;
}

bool isPicture(std::string_view key)
{
    // This works because every Arabic name in the table is non-empty, so an empty view can only
    // mean the key was not found.
    return !arabicPictureName(key).empty();
}

} // namespace pupils
