#include "framework/items/DuplicateContainer.h"

#include <cstdio>
#include <cstring>

#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/RawDataItem.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/UStringItem.h"

using namespace Orvanta;

std::shared_ptr<ContainerItem> DuplicateContainer(const std::shared_ptr<ContainerItem>& source) {
  if (!source) return nullptr;
  std::shared_ptr<ContainerItem> copy = ContainerItem::Create(source->GetName());
  for (size_t i = 0; i < source->GetItemCount(); ++i) {
    const ItemPtr child = source->GetItem(i);
    if (!child) continue;
    const UString& name = child->GetName();
    switch (child->GetType()) {
      case kRawDataType: {
        const RawDataBufferPtr& bytes = ToRawDataItem(child)->GetBuffer();
        auto buffer = std::make_shared<RawDataBuffer>(bytes ? bytes->fCount : 0);
        if (bytes && bytes->fCount > 0 && bytes->fBytes)
          std::memcpy(buffer->fBytes.get(), bytes->fBytes.get(), static_cast<size_t>(bytes->fCount));
        copy->AddItem(RawDataItem::Create(buffer, name));
        break;
      }
      case kDoubleType:
        copy->AddDouble(name, ToDoubleItem(child)->GetValue());
        break;
      case kSInt32Type:
        copy->AddSInt32(name, ToSInt32Item(child)->GetValue());
        break;
      case kUStringType:
        copy->AddUString(name, ToUStringItem(child)->GetString());
        break;
      case kContainerType:
        copy->AddItem(DuplicateContainer(ToContainerItem(child)));
        break;
      default:
        std::printf("DuplicateContainer cant duplicate this XMLSerializable type.\n");
        break;
    }
  }
  return copy;
}
