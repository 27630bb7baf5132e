#pragma once
// RSS 0.9x and 2.0: the reader (Parse). It validates as it goes: the first missing required element
// raises ENewsFeedException and ends the parse, leaving what was read so far in the model.
#include "feeds/feedparserbase.h"
#include "feeds/newsfeedtypes.h"

namespace feeds {

class TFeedParserRSS : public TFeedParserBase {
 public:
  using TFeedParserBase::TFeedParserBase;

  void Parse() override;

 protected:
  // Room for a format built on RSS 2.0 (the iTunes elements): a channel child whose name no RSS
  // row handles (true when it took it), and the item's further children, read after its link and
  // before its content.
  virtual bool ParseChannelExtension(const XmlNode& child);
  virtual void ParseItemExtension(const XmlNode& node, TRSSItem& item);

 private:
  void ParseItem(const XmlNode& node);
  void ParseCloud(const XmlNode& node);
  void ParseImage(const XmlNode& node);
  void ParseTextInput(const XmlNode& node);
};

}  // namespace feeds
