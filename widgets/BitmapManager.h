#pragma once
// The process-wide cache of the editor's bitmaps: each resource id is loaded
// once and shared by every widget of every editor instance. The cache lives
// while any editor is registered; the last one to leave empties it.
// Touched only from the user-interface thread; no lock.

#include "platform/CBitmap.h"

#include <map>

class BitmapManager {
public:
    BitmapManager() = delete;

    // One per editor, in its constructor and destructor.
    static void regist();
    static void unregist();

    // The cached bitmap for id, loaded on a miss. A missing resource is cached
    // like any other and draws nothing.
    static CBitmap* getBitmap(int id);
    // The same lookup; a bitmap created here is keyed on magenta. A bitmap the
    // plain getter created first stays unkeyed: the first getter wins.
    static CBitmap* getTransparentBitmap(int id);

    // Drops the cache's reference on every bitmap, in id order, and empties it.
    static void forgetAll();

    static int registerCount() { return register_count; }
    static std::size_t cachedCount() { return map.size(); }

private:
    static CBitmap* lookup(int id, bool transparent);

    static std::map<int, CBitmap*> map;
    static int register_count;
};
