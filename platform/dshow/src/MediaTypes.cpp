#include "platform/dshow/mediatypes.h"

#include <cstdlib>
#include <cstring>

CMediaType::CMediaType() { std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE)); }

CMediaType::CMediaType(const CMediaType& other) : CMediaType() { CopyMediaType(this, &other); }

CMediaType& CMediaType::operator=(const CMediaType& other) {
  if (this != &other) {
    FreeMediaType(*this);
    CopyMediaType(this, &other);
  }
  return *this;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

BYTE* CMediaType::AllocFormatBuffer(ULONG bytes) {
  ResetFormatBuffer();
  pbFormat = static_cast<BYTE*>(std::calloc(1, bytes ? bytes : 1));
  cbFormat = pbFormat ? bytes : 0;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  std::free(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

bool CMediaType::operator==(const CMediaType& other) const {
  return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
         cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (!target || !source) return E_POINTER;
  *target = *source;
  target->pbFormat = nullptr;
  target->pUnk = nullptr;  // no format object travels in this layer
  if (source->cbFormat != 0 && source->pbFormat) {
    target->pbFormat = static_cast<BYTE*>(std::malloc(source->cbFormat));
    if (!target->pbFormat) {
      target->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    target->cbFormat = 0;
  }
  return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
  std::free(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(std::calloc(1, sizeof(AM_MEDIA_TYPE)));
  if (!type) return nullptr;
  if (FAILED(CopyMediaType(type, source))) {
    std::free(type);
    return nullptr;
  }
  return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaType(*type);
  std::free(type);
}
