#!/usr/bin/env python3
"""Writes measurement files of the older format versions 2 to 12 byte by byte (struct.pack, little
endian) together with the result their conversion into the current header must give.

Usage: oldversions_writer.py OUTDIR

For every case NAME it writes OUTDIR/NAME.vxm and OUTDIR/NAME.json. The JSON holds:
  "mode": load mode, "result": 0 converted / 1 rejected,
  "header": current header field -> expected value, or "unchanged" (keeps the value the object
            held before the load), or "program" (the running program's version),
  "blocks", "values", "sms": expected records (only checked for mode 1 and result 0).
It also writes OUTDIR/sentinel.vxm, a version-13 file with a distinct value in every field, that
the test loads first so that "unchanged" can be told from a default.

The layouts and conversion rules are written here on their own, independent of the program's
readers; the script checks that each old header's fields tile the header size exactly.
"""
import json
import math
import os
import struct
import sys

FILL = b'#'  # bytes behind a short text's length carry no meaning; make them visible


def short_text(raw: bytes, n: int) -> bytes:
    assert len(raw) <= n
    return bytes([len(raw)]) + raw + FILL * (n - len(raw))


def stream_string(text: str) -> bytes:
    data = text.encode('utf-16-le')
    return struct.pack('<i', len(data)) + data


def ansi(raw: bytes) -> str:
    return raw.decode('cp1252')


def join_lines(lines):
    """First line assigned; each further non-empty line appended with CR LF, but only when the
    text already holds something."""
    text = ansi(lines[0])
    for line in lines[1:]:
        if len(line) > 0 and len(text) > 0:
            text += '\r\n' + ansi(line)
    return text


# --- fixed headers of versions 2 to 9 -----------------------------------------------------------

HEADER_SIZE = {2: 5292, 3: 7009, 4: 7356, 5: 7852, 7: 7968, 8: 8012, 9: 8016}


def old_layout(v):
    """(key, kind, arg) in file order; kind: i Int32, q Int64, d double, t text lines (n, k),
    s skipped bytes."""
    L = []
    a = L.append
    a(('version', 'i', None))
    if v >= 5:
        a((None, 's', 8))
    a(('loc1', 't', (100, 1)))
    if v >= 4:
        a((None, 's', 3))
    a(('start', 'd', None))
    a(('soundcard', 't', (100 if v >= 8 else 60, 1)))
    a(('place', 't', (60, 1)))
    a(('plz', 't', (6, 1)))
    a(('loc2', 't', (100, 1)))
    for k in ('address', 'event', 'organiser', 'responsible', 'period'):
        a((k, 't', (100, 1)))
    if v >= 7:
        a(('regulation', 't', (100, 1)))
    if v in (4, 5):
        a((None, 's', 1))
    a(('peakweight', 'i', None))
    a(('limitleq', 'i', None))
    a(('limitpeak', 'i', None))
    a(('stop', 'd', None))
    a(('kaltime', 'd', None))
    a((None, 's', 8))
    a(('caltext', 't', (60, 2)))
    if v >= 4:
        a((None, 's', 2))
    a(('kalval', 'd', None))
    a((None, 's', 12))
    a(('korrtime', 'd', None))
    a(('korrc', 'd', None))
    a(('korra', 'd', None))
    a(('korrtyp', 'i', None))
    a(('korrtexta', 't', (80, 4)))
    a(('korrnote', 't', (80, 4)))
    a(('korrcalc', 't', (80, 4)))
    a(('limittext', 't', (60, 3)))
    if v >= 4:
        a((None, 's', 1))
    a(('maxval', 'd', None))
    a(('company', 't', (100, 1)))
    a(('signatory', 't', (100, 1)))
    a(('contact', 't', (100, 1)))
    a(('note', 't', (100, 8 if v == 2 else 25)))
    a(('pa', 't', (100, 8)))
    a(('kormax', 't', (100, 4)))
    a(('kormess', 't', (100, 4)))
    for k in ('warnpeak', 'warnleq', 'interval', 'mode'):
        a((k, 'i', None))
    a(('ownname', 't', (255, 1)))
    for k in ('leqmax', 'leqmaxtime', 'peakmax', 'peakmaxtime', 'leqkmax', 'leqkmaxtime'):
        a((k, 'd', None))
    for k in ('grange', 'gtop', 'dauerleq', 'dauerleqkurz', 'peakwerte', 'numblock', 'numwerte'):
        a((k, 'i', None))
    if v >= 4:
        n = 100 if v == 4 else 255
        for k in ('copykal', 'copykor', 'copydata'):
            a((k, 't', (n, 1)))
        if v == 4:
            a((None, 's', 1))
        a(('copystate', 'i', None))
        a(('vxversion', 'q', None))
        a(('caltimevmic', 'd', None))
        a(('calvalvmic', 'd', None))
        a((None, 's', {4: 8, 5: 32}.get(v, 8)))
    if v >= 7:
        a(('nachkomma', 'i', None))
        a(('messdauerfree', 'i', None))
        a(('leqfull', 'd', None))
        a((None, 's', 24 if v == 7 else 16))
    if v >= 8:
        a(('protstatus', 'i', None))
        a(('numsms', 'i', None))
        a((None, 's', 4 if v == 8 else 8))
    return L


def kind_size(kind, arg):
    return {'i': 4, 'q': 8, 'd': 8}.get(kind) or (arg if kind == 's' else (arg[0] + 1) * arg[1])


def old_offsets(v):
    off, pos = {}, 0
    for key, kind, arg in old_layout(v):
        if key:
            off[key] = pos
        pos += kind_size(kind, arg)
    assert pos == HEADER_SIZE[v], (v, pos)
    return off


# Spot checks against the offset table (versions 2, 3, 4, 5, 7, 8, 9).
TABLE = {
    'start': (105, 105, 108, 116, 116, 116, 116),
    'place': (174, 174, 177, 185, 185, 225, 225),
    'period': (747, 747, 750, 758, 758, 798, 798),
    'peakweight': (848, 848, 852, 860, 960, 1000, 1000),
    'kalval': (1006, 1006, 1012, 1020, 1120, 1160, 1160),
    'korrtyp': (1050, 1050, 1056, 1064, 1164, 1204, 1204),
    'maxval': (2209, 2209, 2216, 2224, 2324, 2364, 2364),
    'pa': (3328, 5045, 5052, 5060, 5160, 5200, 5200),
    'ownname': (4960, 6677, 6684, 6692, 6792, 6832, 6832),
    'grange': (5264, 6981, 6988, 6996, 7096, 7136, 7136),
    'numwerte': (5288, 7005, 7012, 7020, 7120, 7160, 7160),
}
for _key, _offs in TABLE.items():
    for _v, _o in zip((2, 3, 4, 5, 7, 8, 9), _offs):
        assert old_offsets(_v)[_key] == _o, (_key, _v)
for _key, _offs in {'copykor': (7117, 7280, 7380, 7420, 7420), 'copystate': (7320, 7792, 7892, 7932, 7932),
                    'calvalvmic': (7340, 7812, 7912, 7952, 7952)}.items():
    for _v, _o in zip((4, 5, 7, 8, 9), _offs):
        assert old_offsets(_v)[_key] == _o, (_key, _v)
assert old_offsets(7)['leqfull'] == 7936 and old_offsets(9)['numsms'] == 8004


def pack_old_header(v, f):
    out = bytearray()
    for key, kind, arg in old_layout(v):
        if kind == 's':
            out += bytes((i * 37 + 11) & 0xFF for i in range(arg))  # skipped: garbage on purpose
        elif kind == 't':
            n, k = arg
            lines = f[key] if isinstance(f[key], list) else [f[key]]
            lines = lines + [b''] * (k - len(lines))
            assert len(lines) == k, key
            for line in lines:
                out += short_text(line, n)
        else:
            out += struct.pack('<' + kind, f[key])
    assert len(out) == HEADER_SIZE[v]
    return bytes(out)


# --- the current header (version 13) and its first 344 bytes (versions 10 and 11) --------------

SD13 = [  # (field, struct code) in file order, 368 bytes
    ('Version', 'i'), ('DataSize', 'q'), ('start', 'd'), ('GEWICHTUNG', 'i'), ('LIMITLEQ', 'i'),
    ('LIMITPEAK', 'i'), ('STOP', 'd'), ('KALTIME', 'd'), ('kalVal', 'd'), ('kalRefSpl', 'd'),
    ('offValNach', 'd'), ('offVRefSpl', 'd'), ('offValVor', 'd'), ('offNRefSpl', 'd'), ('KALART', 'i'),
    ('korrTimeA', 'd'), ('korrTimeC', 'd'), ('korrTimeZ', 'd'), ('offTimeVor', 'd'), ('offTimeNach', 'd'),
    ('korrEMess', 'd'), ('korrA', 'd'), ('korrC', 'd'), ('KORRF', 'd'), ('KORRTYP', 'i'), ('MAXVAL', 'd'),
    ('WARNPEAK', 'i'), ('WARNLEQ', 'i'), ('INTERVAL', 'i'), ('MODUSID', 'i'), ('PRECISION', 'i'),
    ('LEQMaxVal', 'd'), ('LEQMaxTime', 'd'), ('PEAKMaxVal', 'd'), ('PEAKMaxTime', 'd'), ('LEQKMaxVal', 'd'),
    ('LEQKMaxTime', 'd'), ('GRANGE', 'i'), ('GTOP', 'i'), ('DAUERLEQ', 'i'), ('DAUERLEQKURZ', 'i'),
    ('PEAKWERTE', 'i'), ('NumBlock', 'i'), ('NumWerte', 'i'), ('COPYSTATE', 'i'), ('VXVERSION', 'q'),
    ('CalTimeVMic', 'd'), ('CalValVMic', 'd'), ('LEQ120', 'd'), ('NachKomma', 'i'), ('MessDauerFree', 'i'),
    ('LEQFull', 'd'), ('LimitLeqK', 'd'), ('ProtokollStatus', 'i'), ('NumSMS', 'i'), ('KalGain', 'i'),
    ('statusInfo', 'i'), ('minSPLKorr', 'i'), ('options', 'I'), ('leqKWarn', 'I'),
]
SD13_FMT = '<' + ''.join(c for _, c in SD13)
assert struct.calcsize(SD13_FMT) == 368 and len(SD13) == 60
SD13_344 = SD13[:SD13.index(('NumSMS', 'i'))]
assert struct.calcsize('<' + ''.join(c for _, c in SD13_344)) == 344

STRINGS_FILE_ORDER = [
    'Soundkarte', 'Ort', 'Plz', 'LocationText', 'Adresse', 'Veranstaltung', 'Veranstalter',
    'Verantwortlicher', 'ZEITRAUM', 'Verordnung', 'KALTEXT', 'textKorrIA', 'textKorrIC', 'textKorrIF',
    'KORRE', 'KORRCALC', 'LimitText', 'PAFIRMA', 'UNTERSCHREIB', 'PAKONTAKT', 'HINWEIS', 'PA',
    'KORMAXPos', 'KORMESSPos', 'myOwnName', 'COPYKALFROM', 'COPYKORFROM', 'COPYDATAFROM', 'KALOFF',
]

# Version 12: offset, struct code, field (None: skipped)
V12 = [
    (0, 'i', None), (4, 'q', None), (12, 'd', 'start'), (20, 'i', None), (24, 'i', 'LIMITLEQ'),
    (28, 'i', 'LIMITPEAK'), (32, 'd', 'STOP'), (40, 'd', 'KALTIME'), (48, 'd', 'kalVal'),
    (56, 'd', 'offValNach'), (64, 'd', 'offValVor'), (72, 'i', None), (76, 'd', 'korrTimeA'),
    (84, 'd', 'korrTimeC'), (92, 'd', 'korrTimeZ'), (100, 'd', 'offTimeVor'), (108, 'd', 'offTimeNach'),
    (116, 'd', 'korrEMess'), (124, 'd', 'korrA'), (132, 'd', 'korrC'), (140, 'd', 'KORRF'),
    (148, 'i', 'KORRTYP'), (152, 'd', 'MAXVAL'), (160, 'i', 'WARNPEAK'), (164, 'i', 'WARNLEQ'),
    (168, 'i', 'INTERVAL'), (172, 'i', 'MODUSID'), (176, 'i', 'PRECISION'), (180, 'd', 'LEQMaxVal'),
    (188, 'd', None), (196, 'd', 'PEAKMaxVal'), (204, 'd', None), (212, 'd', 'LEQKMaxVal'), (220, 'd', None),
    (228, 'i', 'GRANGE'), (232, 'i', 'GTOP'), (236, 'i', 'DAUERLEQ'), (240, 'i', 'DAUERLEQKURZ'),
    (244, 'i', 'PEAKWERTE'), (248, 'i', 'NumBlock'), (252, 'i', 'NumWerte'), (256, 'i', 'COPYSTATE'),
    (260, 'q', 'VXVERSION'), (268, 'd', 'CalTimeVMic'), (276, 'd', 'CalValVMic'), (284, 'd', None),
    (292, 'i', 'NachKomma'), (296, 'i', 'MessDauerFree'), (300, 'd', 'LEQFull'), (308, 'd', 'LimitLeqK'),
    (316, 'i', 'ProtokollStatus'), (320, 'i', 'NumSMS'), (324, 'i', 'KalGain'), (328, 'i', 'statusInfo'),
    (332, 'i', 'minSPLKorr'), (336, 'q', None),
]
_pos = 0
for _o, _c, _ in V12:
    assert _o == _pos, _o
    _pos += struct.calcsize('<' + _c)
assert _pos == 344


# --- records -------------------------------------------------------------------------------------

def block_fields(i):
    return {
        'id': 500 + 7 * i, 'valDif': 3 - i, 'dBCMax': 110.25 + i, 'currentCount': 900 + i,
        'PeakHighTime': 45000.125 + i / 24, 'leq': 95.5 + i / 8, 'leqK': 97.75 + i,
        'start': 45000.0 + i / 48, 'ende': 45000.0 + (i + 1) / 48, 'next': 45000.0 + (i + 1) / 48 + 1e-6,
        'LeqHighTime': 45000.2 + i / 96, 'LeqKHighTime': 45000.3 + i, 'clipCount': 17 * i,
        'remark': [b'---', b'Delta: 1.5 dB \xe4\xdf', b'', b'x' * 100][i % 4],
    }


def pack_block(v, b):
    rem = short_text(b['remark'], 100)
    if v in (2, 3, 4, 5):
        out = struct.pack('<did5di', b['dBCMax'], b['currentCount'], b['PeakHighTime'], b['leq'],
                          b['start'], b['ende'], b['next'], b['LeqHighTime'], b['clipCount']) + rem
        assert len(out) == 165
        return out + (b'\x01\x02\x03' if v in (4, 5) else b'')
    if v in (7, 8, 9, 10, 11):
        out = struct.pack('<iidid5di', b['id'], b['valDif'], b['dBCMax'], b['currentCount'],
                          b['PeakHighTime'], b['leq'], b['start'], b['ende'], b['next'], b['LeqHighTime'],
                          b['clipCount']) + rem + b'\x01\x02\x03'
        assert len(out) == 176
        return out
    out = struct.pack('<iidid7di', b['id'], b['valDif'], b['dBCMax'], b['currentCount'], b['PeakHighTime'],
                      b['leq'], b['leqK'], b['start'], b['ende'], b['next'], b['LeqHighTime'],
                      b['LeqKHighTime'], b['clipCount']) + rem + b'\0\0\0'
    assert len(out) == 192
    return out


def expect_block(v, i, b):
    e = dict(b)
    e['remark'] = b['remark'].hex()
    if v in (2, 3, 4, 5, 9):
        e['id'], e['valDif'] = i + 1, 0
    if v != 12:
        e['leqK'], e['LeqKHighTime'] = -1.0, 0.0
    return e


def value_fields(i):
    return {'id': 1000 + 3 * i, 'valDif': i % 3, 'TimeStamp': 45000.5 + i / 1440, 'clipCount': i * 5,
            'Peak': 120.0 + i / 4, 'LeqK': 99.0 + i / 16, 'leq': 90.0 + i / 32}


def pack_value(v, w):
    if v <= 5:
        return struct.pack('<di3d', w['TimeStamp'], w['clipCount'], w['Peak'], w['LeqK'], w['leq'])
    return struct.pack('<iidi3d', w['id'], w['valDif'], w['TimeStamp'], w['clipCount'], w['Peak'],
                       w['LeqK'], w['leq'])


def expect_value(v, i, w):
    e = dict(w)
    if v <= 5:
        e['id'], e['valDif'] = i + 1, 0
    return e


SMS_TEXTS = [b'Limit exceeded: 101.2 dB(A)', b'', 'Pegel \u00fcber Grenzwert \u20ac'.encode('cp1252'), b'z' * 103]


def pack_sms(v, i):
    t = 45001.0 + i / 3600
    if v in (8, 9, 10):
        out = struct.pack('<d', t) + short_text(SMS_TEXTS[i % 4], 103)
        assert len(out) == 112
        return out
    return struct.pack('<d', t) + stream_string('  ' + ansi(SMS_TEXTS[i % 4]) + '\t ')


def expect_sms(v, i):
    return {'zeitpunkt': 45001.0 + i / 3600, 'meldung': ansi(SMS_TEXTS[i % 4])}


# --- file contents of versions 2 to 9 -----------------------------------------------------------

def old_fields(v, case):
    f = {
        'version': v,
        'loc1': b'Main stage', 'loc2': b'front of house',
        'start': 45000.0 + 0.75,
        'soundcard': b'USB Audio \x80 ' + (b'long name ' * 8 if v >= 8 else b''),
        'place': b'M\xfcnchen', 'plz': b'80331',
        'address': b'Stra\xdfe 1', 'event': b'Open air', 'organiser': b'Events GmbH',
        'responsible': b'Sound measuring', 'period': b'12.-14.07.',
        'regulation': b'DIN 15905-5 (2007)',
        'peakweight': case.get('peakweight', 0),
        'limitleq': 99, 'limitpeak': 135, 'stop': 45001.25, 'kaltime': 44999.5,
        'caltext': [b'Calibrator X', b'serial 42'],
        'kalval': 93.875, 'korrtime': 44998.25, 'korrc': 1.5, 'korra': -2.25, 'korrtyp': 3,
        'korrtexta': [b'A line 1', b'A line 2', b'', b'A line 4'],
        'korrnote': [b'', b'dropped because the first line is empty'],
        'korrcalc': [b'calc 1', b'calc 2', b'calc 3', b'calc 4'],
        'limittext': [b'99 dB(A) per 30 min', b'135 dB(C) peak'],
        'maxval': 131.5, 'company': b'PA company', 'signatory': b'J. Doe', 'contact': b'+49 89 1234',
        'note': [b'note line %d' % i for i in range(8 if v == 2 else 25)],
        'pa': [b'pa %d' % i for i in range(8)],
        'kormax': [b'max pos 1', b'max pos 2'], 'kormess': [b'mess pos'],
        'warnpeak': 130, 'warnleq': 95, 'interval': 30, 'mode': case.get('mode', 1),
        'ownname': b'C:\\Messungen\\' + b'x' * 200 + b'.vxm',
        'leqmax': 101.5, 'leqmaxtime': 45000.9, 'peakmax': case.get('peakmax', 2.0), 'peakmaxtime': 45000.95,
        'leqkmax': 104.125, 'leqkmaxtime': 45000.99,
        'grange': case.get('grange', 0x300 | 80), 'gtop': 130, 'dauerleq': 1800, 'dauerleqkurz': 15,
        'peakwerte': 6000,
        'numblock': case.get('numblock', 3), 'numwerte': case.get('numwerte', 5),
        'copykal': b'kal.vxm', 'copykor': b'kor.vxm', 'copydata': b'data.vxm',
        'copystate': 2, 'vxversion': 0x0007000300010063, 'caltimevmic': 44990.5, 'calvalvmic': -12.5,
        'nachkomma': 2, 'messdauerfree': 240, 'leqfull': 97.0625,
        'protstatus': 0x13, 'numsms': case.get('numsms', 4),
    }
    f.update(case.get('fields', {}))
    return f


def expect_old(v, f):
    U = 'unchanged'
    e = {
        'Version': 13, 'start': f['start'], 'LocationText': join_lines([f['loc1'], f['loc2']]),
        'Soundkarte': ansi(f['soundcard']), 'Ort': ansi(f['place']), 'Plz': ansi(f['plz']),
        'Adresse': ansi(f['address']), 'Veranstaltung': ansi(f['event']), 'Veranstalter': ansi(f['organiser']),
        'Verantwortlicher': ansi(f['responsible']), 'ZEITRAUM': ansi(f['period']),
        'LIMITLEQ': f['limitleq'], 'LIMITPEAK': f['limitpeak'], 'STOP': f['stop'], 'KALTIME': f['kaltime'],
        'KALTEXT': join_lines(f['caltext']), 'KALOFF': join_lines(f['caltext']), 'kalVal': f['kalval'],
        'korrTimeA': f['korrtime'], 'korrEMess': f['korrtime'],
        'korrTimeC': f['korrtime'] if v >= 7 else 0.0, 'korrTimeZ': f['korrtime'] if v >= 7 else 0.0,
        'korrC': f['korrc'], 'korrA': f['korra'], 'KORRTYP': f['korrtyp'],
        'textKorrIA': join_lines(f['korrtexta'][:1] if v == 2 else f['korrtexta']),
        'KORRE': join_lines(f['korrnote']), 'KORRCALC': join_lines(f['korrcalc']),
        'LimitText': join_lines(f['limittext']), 'MAXVAL': f['maxval'],
        'PAFIRMA': ansi(f['company']), 'UNTERSCHREIB': ansi(f['signatory']), 'PAKONTAKT': ansi(f['contact']),
        'HINWEIS': join_lines(f['note']), 'PA': join_lines(f['pa'][:6]),
        'KORMAXPos': join_lines(f['kormax']), 'KORMESSPos': join_lines(f['kormess']),
        'WARNPEAK': f['warnpeak'], 'WARNLEQ': f['warnleq'], 'INTERVAL': f['interval'], 'MODUSID': f['mode'],
        'myOwnName': ansi(f['ownname']), 'LEQMaxVal': f['leqmax'], 'LEQKMaxVal': f['leqkmax'],
        'GTOP': f['gtop'], 'DAUERLEQ': f['dauerleq'], 'DAUERLEQKURZ': f['dauerleqkurz'],
        'PEAKWERTE': f['peakwerte'], 'NumBlock': f['numblock'], 'NumWerte': f['numwerte'],
        'offValNach': 0.0, 'offValVor': 0.0, 'offTimeVor': 0.0, 'offTimeNach': 0.0, 'KORRF': 0.0,
        'kalRefSpl': -1.0, 'offVRefSpl': -1.0, 'offNRefSpl': -1.0, 'minSPLKorr': -60,
    }
    if v == 2:
        e['LEQMaxTime'], e['PEAKMaxTime'], e['LEQKMaxTime'] = f['leqmaxtime'], f['peakmaxtime'], f['leqkmaxtime']
    else:
        e['LEQMaxTime'] = e['PEAKMaxTime'] = e['LEQKMaxTime'] = U
    if v <= 5:
        p = f['peakmax']
        e['PEAKMaxVal'] = 20 * math.log10(p) + f['kalval'] + f['korrc'] if p > 0 else 0.0
    else:
        e['PEAKMaxVal'] = f['peakmax']
    e['GRANGE'] = f['grange'] | (0x700 if v == 3 else 0)
    if v in (2, 3):
        e['GEWICHTUNG'] = {0: 2, 1: 1}.get(f['peakweight'], 4) | (1 << 4) | (1 << 8)
    else:
        e['GEWICHTUNG'] = U
    e['Verordnung'] = ansi(f['regulation']) if v >= 7 else U
    if v == 5:
        e['Verordnung'] = 'DIN 15905-5' if f['mode'] == 0 else 'text826'
    old4 = v >= 4
    e['COPYKALFROM'] = ansi(f['copykal']) if old4 else ''
    e['COPYKORFROM'] = ansi(f['copykor']) if old4 else ''
    e['COPYDATAFROM'] = ansi(f['copydata']) if old4 else ''
    e['COPYSTATE'] = {2: 0, 3: 0, 5: U}.get(v, f['copystate'])
    e['VXVERSION'] = 'program' if v <= 4 else f['vxversion']
    e['CalTimeVMic'] = f['caltimevmic'] if old4 else 0.0
    e['CalValVMic'] = f['calvalvmic'] if old4 else -200.0
    e['LEQ120'] = 0.0 if v <= 3 else U
    for k, fk in (('NachKomma', 'nachkomma'), ('MessDauerFree', 'messdauerfree'), ('LEQFull', 'leqfull')):
        e[k] = f[fk] if v >= 7 else 0
    e['NumSMS'] = f['numsms'] if v >= 8 else 0
    e['LimitLeqK'] = float(f['limitleq']) if v >= 5 else U
    e['leqKWarn'] = f['warnleq'] if v >= 5 else U
    e['PRECISION'] = -1 if v >= 5 else U
    e['ProtokollStatus'] = f['protstatus'] if v >= 8 else (37 if v in (5, 7) else U)
    e['KalGain'] = -200 if v >= 5 else U
    e['statusInfo'] = 0 if v >= 8 else U
    a = e['textKorrIA']
    e['textKorrIC'] = {2: '', 3: '', 8: ''}.get(v, a)
    e['textKorrIF'] = {2: '', 3: '', 8: U}.get(v, a)
    for k in ('DataSize', 'KALART', 'options'):
        e[k] = U
    return e


# --- versions 10, 11 and 12 -----------------------------------------------------------------------

def new_fields(v, case):
    h = {
        'Version': v, 'DataSize': 0x1122334455, 'start': 45100.5, 'GEWICHTUNG': 0x214, 'LIMITLEQ': 98,
        'LIMITPEAK': 137, 'STOP': 45100.9, 'KALTIME': 45099.5, 'kalVal': 92.5, 'kalRefSpl': 114.0,
        'offValNach': 93.75, 'offVRefSpl': 94.0, 'offValVor': 93.5, 'offNRefSpl': 94.0, 'KALART': 2,
        'korrTimeA': 45098.1, 'korrTimeC': 45098.2, 'korrTimeZ': 45098.3, 'offTimeVor': 45100.4,
        'offTimeNach': 45100.95, 'korrEMess': 45098.4, 'korrA': -1.25, 'korrC': 2.5, 'KORRF': 0.75,
        'KORRTYP': 4, 'MAXVAL': 128.0, 'WARNPEAK': 131, 'WARNLEQ': 96, 'INTERVAL': 10, 'MODUSID': 0,
        'PRECISION': 1, 'LEQMaxVal': 100.5, 'LEQMaxTime': 45100.6, 'PEAKMaxVal': 133.25,
        'PEAKMaxTime': 45100.7, 'LEQKMaxVal': 102.0, 'LEQKMaxTime': 45100.8, 'GRANGE': 0x500 | 90,
        'GTOP': 150, 'DAUERLEQ': -600, 'DAUERLEQKURZ': 20, 'PEAKWERTE': 2,
        'NumBlock': case.get('numblock', 2), 'NumWerte': case.get('numwerte', 6), 'COPYSTATE': 1,
        'VXVERSION': 0x0008000100020003, 'CalTimeVMic': 45097.5, 'CalValVMic': -20.5, 'LEQ120': 96.5,
        'NachKomma': 1, 'MessDauerFree': 99, 'LEQFull': 95.25, 'LimitLeqK': 102.0, 'ProtokollStatus': 0x25,
        'NumSMS': case.get('numsms', 3), 'KalGain': 12, 'statusInfo': 2, 'minSPLKorr': -70,
        'options': 1, 'leqKWarn': 77,
    }
    h.update(case.get('fields', {}))
    s = {name: '%s of version %d' % (name, v) for name in STRINGS_FILE_ORDER}
    s['Ort'] = '  M\u00fcnchen \u20ac\r\n'
    return h, s


def pack_new_header(v, h):
    if v in (10, 11):
        return struct.pack('<' + ''.join(c for _, c in SD13_344), *[h[k] for k, _ in SD13_344])
    out = bytearray(344)
    for off, code, field in V12:
        val = h[field] if field else (12 if off == 0 else 0x5A5A5A5A)
        struct.pack_into('<' + code, out, off, val)
    return bytes(out)


def expect_new(v, h, s):
    U = 'unchanged'
    if v in (10, 11):
        e = {k: h[k] for k, _ in SD13_344}
    else:
        e = {field: h[field] for _, _, field in V12 if field}
        e['Version'] = 13
        for k in ('DataSize', 'GEWICHTUNG', 'KALART', 'LEQMaxTime', 'PEAKMaxTime', 'LEQKMaxTime', 'LEQ120',
                  'options'):
            e[k] = U
    e['kalRefSpl'] = e['offVRefSpl'] = e['offNRefSpl'] = -1.0
    e['leqKWarn'] = h['WARNLEQ']
    if v == 10:
        e['LimitLeqK'] = float(h['LIMITLEQ'])
    if v in (10, 11):
        e['NumSMS'] = 0
        for k in ('KalGain', 'statusInfo', 'minSPLKorr', 'options'):
            e[k] = U
    for name in STRINGS_FILE_ORDER:
        e[name] = s[name].strip(''.join(chr(c) for c in range(33)))
    return e


# --- cases ---------------------------------------------------------------------------------------

def build(v, case):
    mode = case.get('mode_load', 1)
    if v <= 9:
        f = old_fields(v, case)
        data = pack_old_header(v, f)
        exp = {'header': expect_old(v, f)}
        nb, nw, ns = f['numblock'], f['numwerte'], (f['numsms'] if v >= 8 else 0)
    else:
        h, s = new_fields(v, case)
        data = pack_new_header(v, h)
        for name in STRINGS_FILE_ORDER:
            data += stream_string(s[name])
        exp = {'header': expect_new(v, h, s)}
        nb, nw = h['NumBlock'], h['NumWerte']
        ns = h['NumSMS'] if v == 12 else 0
    # 'written' overrides how many records really follow (a damaged count)
    nb, nw, ns = case.get('written', (nb, nw, ns))
    blocks = [block_fields(i) for i in range(max(nb, 0))]
    values = [value_fields(i) for i in range(max(nw, 0))]
    data += b''.join(pack_block(v, b) for b in blocks)
    data += b''.join(pack_value(v, w) for w in values)
    if v >= 8:
        # versions 10 and 11 carry messages behind the values that no count announces
        data += b''.join(pack_sms(v, i) for i in range(max(ns, 0) if v not in (10, 11) else 2))
    exp['blocks'] = [expect_block(v, i, b) for i, b in enumerate(blocks)]
    exp['values'] = [expect_value(v, i, w) for i, w in enumerate(values)]
    exp['sms'] = [expect_sms(v, i) for i in range(max(ns, 0))]
    if mode != 1:
        exp['header']['NumBlock'] = exp['header']['NumWerte'] = 0
        exp['blocks'], exp['values'], exp['sms'] = [], [], []
    data = case.get('cut', lambda d: d)(data)
    exp['mode'] = mode
    exp['result'] = case.get('result', 0)
    return data, exp


CASES = {
    # every version, everything read
    **{'v%d' % v: (v, {}) for v in (2, 3, 4, 5, 7, 8, 9, 10, 11, 12)},
    # peak weighting index of versions 2 and 3
    'v2_peakweight1': (2, {'peakweight': 1, 'grange': 0x400 | 60}),
    'v2_peakweight2': (2, {'peakweight': 2}),
    'v3_peakweight7': (3, {'peakweight': 7, 'grange': 80}),
    # maximum peak ratio, regulation text by mode
    'v5_ratio1_mode0': (5, {'peakmax': 1.0, 'mode': 0, 'fields': {'kalval': 94.0, 'korrc': 0.0}}),
    'v5_ratio0': (5, {'peakmax': 0.0}),
    'v4_ratio_negative': (4, {'peakmax': -3.0}),
    # header only
    'v4_header_only': (4, {'mode_load': 2}),
    'v9_header_only': (9, {'mode_load': 3}),
    'v12_header_only': (12, {'mode_load': 2}),
    # no records at all
    'v9_empty': (9, {'numblock': 0, 'numwerte': 0, 'numsms': 0}),
    'v12_empty': (12, {'numblock': 0, 'numwerte': 0, 'numsms': 0}),
    # counts of 0 or less in versions 10 to 12 read no records
    'v11_negative_counts': (11, {'numblock': -3, 'numwerte': -1}),
    # damaged files: counts beyond the bytes present, short headers, cut records
    'v2_short_header': (2, {'cut': lambda d: d[:5291], 'result': 1}),
    'v8_short_header': (8, {'cut': lambda d: d[:4000], 'result': 1}),
    'v11_short_header': (11, {'cut': lambda d: d[:300], 'result': 1}),
    'v3_huge_numblock': (3, {'numblock': 0x7FFFFFF0, 'written': (3, 5, 0), 'result': 1}),
    'v5_huge_numwerte': (5, {'numwerte': 0x40000000, 'written': (3, 5, 0), 'result': 1}),
    'v9_huge_numsms': (9, {'numsms': 0x7FFFFFFF, 'written': (3, 5, 4), 'result': 1}),
    'v12_huge_numsms': (12, {'numsms': 0x10000000, 'written': (2, 6, 3), 'result': 1}),
    'v12_huge_numblock': (12, {'numblock': 0x00FFFFFF, 'written': (2, 6, 3), 'result': 1}),
    'v7_negative_numwerte': (7, {'numwerte': -2, 'written': (3, 0, 0), 'result': 1}),
    'v7_cut_values': (7, {'cut': lambda d: d[:-10], 'result': 1}),
    'v9_cut_sms': (9, {'cut': lambda d: d[:-1], 'result': 1}),
}


def write_sentinel(path):
    """A version-13 file whose every field differs from the defaults and from the old files."""
    h, s = new_fields(13, {'numblock': 0, 'numwerte': 0, 'numsms': 0})
    h.update({'Version': 13, 'DataSize': 376, 'GEWICHTUNG': 0x444, 'KALART': 7, 'LEQMaxTime': 44000.1,
              'PEAKMaxTime': 44000.2, 'LEQKMaxTime': 44000.3, 'LEQ120': 88.5, 'options': 1, 'leqKWarn': 91,
              'LimitLeqK': 104.0, 'PRECISION': 2, 'ProtokollStatus': 0x42, 'KalGain': 33, 'statusInfo': 8,
              'COPYSTATE': 5, 'minSPLKorr': -80})
    data = struct.pack(SD13_FMT, *[h[k] for k, _ in SD13])
    s = {name: 'sentinel ' + name for name in STRINGS_FILE_ORDER}
    for name in STRINGS_FILE_ORDER:
        data += stream_string(s[name])
    data += struct.pack('<q', 255)
    with open(path, 'wb') as fh:
        fh.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_sentinel(os.path.join(out, 'sentinel.vxm'))
    for name, (v, case) in CASES.items():
        data, exp = build(v, case)
        exp['version'] = v
        with open(os.path.join(out, name + '.vxm'), 'wb') as fh:
            fh.write(data)
        with open(os.path.join(out, name + '.json'), 'w', encoding='utf-8') as fh:
            json.dump(exp, fh, indent=1, ensure_ascii=True)
    print(' '.join(sorted(CASES)))


if __name__ == '__main__':
    main()
