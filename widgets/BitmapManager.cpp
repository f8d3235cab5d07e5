/*
 * Creates each bitmap on first request and hands later callers the same pointer until the last
 * unregistration empties the cache.
 */
#include "widgets/BitmapManager.h"

#include "widgets/WidgetHelpers.h"

std::map<int, CBitmap*> BitmapManager::map;
int BitmapManager::register_count = 0;

void BitmapManager::regist()
{
    ++register_count;
}

void BitmapManager::unregist()
{
    // With two editors registered, the first to leave takes the count from 2 to 1 and keeps the
    // bitmaps; the second reaches 0.
    if (--register_count == 0)
        forgetAll();
}

CBitmap* BitmapManager::getBitmap(int id)
{
    return lookup(id, false);
}

CBitmap* BitmapManager::getTransparentBitmap(int id)
{
    return lookup(id, true);
}

CBitmap* BitmapManager::lookup(int id, bool transparent)
{
    const auto found = map.find(id);
    if (found != map.end())
        return found->second;
    auto* bitmap = new CBitmap(CResourceDescription(id));
    if (transparent)
        bitmap->setTransparentColor(kWidgetKeyColor);
    map.emplace(id, bitmap);
    return bitmap;
}

void BitmapManager::forgetAll()
{
    for (auto& entry : map)
        entry.second->forget();
    map.clear();
}
