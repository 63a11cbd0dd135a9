// Wave output and input of the multimedia system. The devices are the
// render and capture endpoints the wave drivers registered on the port
// class, in registration order; a device's name is its FriendlyName cut to
// 31 characters. An open device streams one pin of its filter: the bytes
// of a written header go to the pin, recorded bytes fill the added headers
// in order. Completion messages (WOM_DONE, WIM_DATA) come on a thread of
// this layer through CALLBACK_FUNCTION, or set the CALLBACK_EVENT event.
// A render header is done once the pin has taken its bytes.
#pragma once

#include <cstdint>

#include "platform/ks/ks.h"
#include "platform/win32/types.h"

typedef UINT MMRESULT;
typedef UINT MMVERSION;
struct HWAVEOUT__;
struct HWAVEIN__;
typedef HWAVEOUT__* HWAVEOUT;
typedef HWAVEIN__* HWAVEIN;
typedef HWAVEOUT* LPHWAVEOUT;
typedef HWAVEIN* LPHWAVEIN;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

#ifndef MMSYSERR_NOERROR
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#endif
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

#ifndef CALLBACK_TYPEMASK
#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_FUNCTION 0x00030000u
#endif
#define CALLBACK_EVENT 0x00050000u
#define WAVE_FORMAT_QUERY 0x0001u
#define WAVE_MAPPER static_cast<UINT>(-1)

#define WOM_OPEN 0x3BB
#define WOM_CLOSE 0x3BC
#define WOM_DONE 0x3BD
#define WIM_OPEN 0x3BE
#define WIM_CLOSE 0x3BF
#define WIM_DATA 0x3C0

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

#ifndef MAXPNAMELEN
#define MAXPNAMELEN 32
#endif

struct WAVEOUTCAPSW {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
};
typedef WAVEOUTCAPSW* LPWAVEOUTCAPSW;

struct WAVEINCAPSW {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
};
typedef WAVEINCAPSW* LPWAVEINCAPSW;

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
typedef WAVEHDR* LPWAVEHDR;

// (handle, message, instance data, param 1 = the header for WOM_DONE and
// WIM_DATA, param 2).
typedef void (*WAVECALLBACK)(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

UINT waveOutGetNumDevs();
UINT waveInGetNumDevs();
MMRESULT waveOutGetDevCapsW(UINT_PTR deviceID, LPWAVEOUTCAPSW caps, UINT size);
MMRESULT waveInGetDevCapsW(UINT_PTR deviceID, LPWAVEINCAPSW caps, UINT size);

MMRESULT waveOutOpen(LPHWAVEOUT handle, UINT deviceID, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutReset(HWAVEOUT handle);
MMRESULT waveOutClose(HWAVEOUT handle);

MMRESULT waveInOpen(LPHWAVEIN handle, UINT deviceID, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInStop(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);
MMRESULT waveInClose(HWAVEIN handle);

namespace platform::winmm {

// For programs that drive the machine's clock themselves (tests): waits up
// to `milliseconds` until the layer has served `periods` periods of the
// open device's pin (WaveRT pins: notification periods; cyclic input:
// periods of recorded bytes taken). False on time-out or a bad handle.
bool WaveWaitServed(HANDLE handle, uint64_t periods, DWORD milliseconds);
// Waits up to `milliseconds` until a WaveRT device's pin has been served up
// to its position register: a program that moves the clock waits for it
// before the next step, or the device would play or record over a period
// the layer has not reached yet. True at once for a cyclic device; false on
// time-out or a bad handle.
bool WaveWaitCaughtUp(HANDLE handle, DWORD milliseconds);

}  // namespace platform::winmm
