/*
 * Hands out one constant set of editor, look-and-feel and file-window hooks, built on the first
 * call.
 */
#include "plugin/OrvanaFrontEnd.h"

#include "browser/CMapLookAndFeel.h"
#include "editor/FileDialogWindows.h"
#include "editor/OrvanaEditFactory.h"

const OrvanaFrontEnd& orvanaFrontEnd()
{
    static const OrvanaFrontEnd frontEnd{&createOrvanaEditor, &createOrvanaLookAndFeel, &fileDialogWindows()};
    return frontEnd;
}
