/*
 * Holds the readers' shared conversions from XML nodes to model values, plus the base parser's
 * Generate and Parse, which throw EAbstractError for a class that does not override them. The
 * readers call these helpers while walking a document, and every read value goes through
 * VarToString or VarToInteger, so a missing node or attribute fails in the same way as an empty
 * one.
 */
#include "feeds/feedparserbase.h"

#include "feeds/base64.h"
#include "feeds/newsfeed.h"

namespace feeds {

void TFeedParserBase::Generate() { throw EAbstractError(); }
void TFeedParserBase::Parse() { throw EAbstractError(); }

TLanguages LanguageFromCode(std::string_view code) {
  // Linear search over the LanguageCount codes; the index of the first exact, case-sensitive match
  // becomes the enum value.
  for (std::size_t i = 0; i < LanguageCount; ++i)
    if (code == LanguageCodes[i]) return static_cast<TLanguages>(i);
  return langX;
}

std::string DecodeContent(bool plain, std::string_view text) {
  return plain ? std::string(text) : DecodeBase64(text);
}

void ReadSkipHours(const XmlNode& node, TNewsFeed& owner) {
  TRSSChannelSkipHours& hours = owner.Channel().Optional().SkipHours();
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    const XmlValue value = child.NodeValue();
    // A child with no value (an element holding only elements, say) is passed over instead of
    // failing.
    if (!value) continue;
    // Each value is compared with all 24 hour texts; one that matches none is ignored, and hours
    // already set are never cleared.
    for (int h = 0; h < 24; ++h)
      if (*value == HourTexts[h]) hours.SetHour(h, true);
  }
}

void ReadSkipDays(const XmlNode& node, TNewsFeed& owner) {
  TRSSChannelSkipDays& days = owner.Channel().Optional().SkipDays();
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    const XmlValue value = child.NodeValue();
    if (!value) continue;
    // As for hours, but over the seven day names.
    for (int d = 0; d < 7; ++d)
      if (*value == DayNames[d]) days.SetDay(d, true);
  }
}

std::string ReadText(const XmlNode& node) { return VarToString(node.NodeValue()); }

int ReadInteger(const XmlNode& node) { return VarToInteger(node.NodeValue()); }

std::string ReadAttributeText(const XmlNode& element, std::string_view name) {
  const XmlNode attribute = element.FindAttribute(name);
  // A missing attribute becomes an empty XmlValue, so it fails in the same way as an attribute
  // with an empty value.
  return VarToString(attribute ? attribute.NodeValue() : XmlValue());
}

int ReadAttributeInteger(const XmlNode& element, std::string_view name) {
  const XmlNode attribute = element.FindAttribute(name);
  return VarToInteger(attribute ? attribute.NodeValue() : XmlValue());
}

std::string ReadContentValue(const XmlNode& node) {
  const XmlNode first = node.FirstChild();
  // Without children the element itself is read, so an empty content element fails in ReadText.
  return ReadText(first ? first : node);
}

void ReadLanguage(TNewsFeed& owner, const std::string& text) {
  TRSSChannelOpt& optional = owner.Channel().Optional();
  optional.SetLanguage(LanguageFromCode(text));
  // An unknown code keeps its text in XLang, while a known one clears any XLang left from an
  // earlier language element.
  optional.SetXLang(optional.Language() == langX ? text : std::string());
}

void RaiseFieldMissing(std::string_view field) {
  throw ENewsFeedException(std::string(sRequiredFieldMissing) + std::string(field));
}

void RaiseFieldMissing(std::string_view parent, std::string_view child) {
  // The two names are joined with sFieldSeparator and reported as a single field.
  RaiseFieldMissing(std::string(parent) + sFieldSeparator + std::string(child));
}

}  // namespace feeds
