// The comics player.
#include "game/screens/ComicsPlayer.h"

#include "framework/core/Common.h"
#include "game/app/XmlTree.h"

#include <memory>

CComicsPlayer::CComicsPlayer(GameApp*, const std::string& levelPath, const std::u16string& comicsName)
    : levelPath(levelPath)
    , comicsName(comicsName)
{
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(levelPath));
    if (!root)
        return;
    CXmlTreeNode* comics = root->FindChild(WideToNarrow(comicsName).c_str());
    if (!comics)
        return;
    for (unsigned i = 0; i < comics->GetChildCount(); ++i)
        if (comics->GetChild(static_cast<int>(i))->GetName() == "Phrase")
            ++phraseCount;
}
