#!/usr/bin/env python3
"""Writes and checks the byte layouts of the measurement records, independently of the C++ codecs.

    records_layout.py write DIR   writes header.bin, value.bin, block.bin, sms.bin and values.json
    records_layout.py check DIR   checks the same files, written by the C++ codecs, against the
                                  values of values.json; exit code 0 when every field matches
    records_layout.py vxm DIR     writes a complete version-13 measurement file measurement.vxm
                                  (header, 29 strings, blocks, values, messages, trailer) and the
                                  values it holds as measurement.json
    records_layout.py header FILE prints the header fields of a plain measurement file, one
                                  "name=value" a line
    records_layout.py cp1252 -    prints Python's Windows-1252 table as JSON: byte -> code point
                                  for every byte the code page defines

Every field is placed at its offset with struct.pack_into, little-endian ('<').
"""
import json
import struct
import sys
from pathlib import Path

# (offset, struct code, name) of the 368-byte header record.
HEADER = [
    (0, 'i', 'Version'), (4, 'q', 'DataSize'), (12, 'd', 'start'), (20, 'i', 'GEWICHTUNG'),
    (24, 'i', 'LIMITLEQ'), (28, 'i', 'LIMITPEAK'), (32, 'd', 'STOP'), (40, 'd', 'KALTIME'),
    (48, 'd', 'kalVal'), (56, 'd', 'kalRefSpl'), (64, 'd', 'offValNach'), (72, 'd', 'offVRefSpl'),
    (80, 'd', 'offValVor'), (88, 'd', 'offNRefSpl'), (96, 'i', 'KALART'), (100, 'd', 'korrTimeA'),
    (108, 'd', 'korrTimeC'), (116, 'd', 'korrTimeZ'), (124, 'd', 'offTimeVor'),
    (132, 'd', 'offTimeNach'), (140, 'd', 'korrEMess'), (148, 'd', 'korrA'), (156, 'd', 'korrC'),
    (164, 'd', 'KORRF'), (172, 'i', 'KORRTYP'), (176, 'd', 'MAXVAL'), (184, 'i', 'WARNPEAK'),
    (188, 'i', 'WARNLEQ'), (192, 'i', 'INTERVAL'), (196, 'i', 'MODUSID'), (200, 'i', 'PRECISION'),
    (204, 'd', 'LEQMaxVal'), (212, 'd', 'LEQMaxTime'), (220, 'd', 'PEAKMaxVal'),
    (228, 'd', 'PEAKMaxTime'), (236, 'd', 'LEQKMaxVal'), (244, 'd', 'LEQKMaxTime'),
    (252, 'i', 'GRANGE'), (256, 'i', 'GTOP'), (260, 'i', 'DAUERLEQ'), (264, 'i', 'DAUERLEQKURZ'),
    (268, 'i', 'PEAKWERTE'), (272, 'i', 'NumBlock'), (276, 'i', 'NumWerte'), (280, 'i', 'COPYSTATE'),
    (284, 'q', 'VXVERSION'), (292, 'd', 'CalTimeVMic'), (300, 'd', 'CalValVMic'), (308, 'd', 'LEQ120'),
    (316, 'i', 'NachKomma'), (320, 'i', 'MessDauerFree'), (324, 'd', 'LEQFull'),
    (332, 'd', 'LimitLeqK'), (340, 'i', 'ProtokollStatus'), (344, 'i', 'NumSMS'),
    (348, 'i', 'KalGain'), (352, 'i', 'statusInfo'), (356, 'i', 'minSPLKorr'), (360, 'I', 'options'),
    (364, 'I', 'leqKWarn'),
]
HEADER_SIZE = 368

VALUE = [(0, 'i', 'id'), (4, 'i', 'valDif'), (8, 'd', 'TimeStamp'), (16, 'i', 'clipCount'),
         (20, 'd', 'Peak'), (28, 'd', 'LeqK'), (36, 'd', 'leq')]
VALUE_SIZE = 44

BLOCK = [(0, 'i', 'id'), (4, 'i', 'valDif'), (8, 'd', 'dBCMax'), (16, 'i', 'currentCount'),
         (20, 'd', 'PeakHighTime'), (28, 'd', 'leq'), (36, 'd', 'leqK'), (44, 'd', 'start'),
         (52, 'd', 'ende'), (60, 'd', 'next'), (68, 'd', 'LeqHighTime'), (76, 'd', 'LeqKHighTime'),
         (84, 'i', 'clipCount')]
BLOCK_SIZE = 192
REMARK_OFFSET = 88
# "D€lta: 1,5 ÄÖß" in Windows-1252, then bytes behind the text that carry no meaning.
REMARK_BYTES = b'D\x80lta: 1,5 \xc4\xd6\xdf'
REMARK_TEXT = 'D€lta: 1,5 ÄÖß'
REMARK_TAIL = b'\x55\xaa'

SMS_TIME = 46000.5 + 1.0 / 3.0
SMS_TEXT = 'Grenzwert überschritten: 100,5 dB(A) €'


def field_values(fields, seed):
    """A distinct value for every field, including negative and large ones."""
    values = {}
    for i, (_, code, name) in enumerate(fields):
        k = seed + i
        if code == 'i':
            values[name] = (-1) ** k * (1000 * k + 7)
        elif code == 'I':
            values[name] = 0xF0000000 + k
        elif code == 'q':
            values[name] = -(1 << 40) - k if k % 2 else (1 << 45) + k
        else:
            values[name] = k + 0.125 + k / 1024.0
    return values


def pack(fields, size, values):
    buf = bytearray(size)
    for off, code, name in fields:
        struct.pack_into('<' + code, buf, off, values[name])
    return buf


def unpack(fields, buf):
    return {name: struct.unpack_from('<' + code, buf, off)[0] for off, code, name in fields}


def stream_string(text):
    raw = text.encode('utf-16-le')
    return struct.pack('<i', len(raw)) + raw


def write(d):
    header = field_values(HEADER, 1)
    value = field_values(VALUE, 100)
    block = field_values(BLOCK, 200)
    (d / 'header.bin').write_bytes(pack(HEADER, HEADER_SIZE, header))
    (d / 'value.bin').write_bytes(pack(VALUE, VALUE_SIZE, value))
    b = pack(BLOCK, BLOCK_SIZE, block)
    b[REMARK_OFFSET] = len(REMARK_BYTES)
    b[REMARK_OFFSET + 1:REMARK_OFFSET + 1 + len(REMARK_BYTES)] = REMARK_BYTES
    tail = REMARK_OFFSET + 1 + len(REMARK_BYTES)
    b[tail:tail + len(REMARK_TAIL)] = REMARK_TAIL
    (d / 'block.bin').write_bytes(b)
    (d / 'sms.bin').write_bytes(struct.pack('<d', SMS_TIME) + stream_string(SMS_TEXT))
    expected = {'header': header, 'value': value, 'block': block,
                'remark': REMARK_TEXT, 'sms_time': SMS_TIME, 'sms_text': SMS_TEXT,
                'header_order': [name for _, _, name in HEADER],
                'value_order': [name for _, _, name in VALUE],
                'block_order': [name for _, _, name in BLOCK]}
    (d / 'values.json').write_text(json.dumps(expected, ensure_ascii=False), encoding='utf-8')


def check(d):
    expected = json.loads((d / 'values.json').read_text(encoding='utf-8'))
    errors = []

    def compare(kind, fields, size, data):
        if len(data) != size:
            errors.append(f'{kind}: {len(data)} bytes, expected {size}')
            return
        got = unpack(fields, data)
        for name, want in expected[kind].items():
            if got[name] != want:
                errors.append(f'{kind}.{name}: {got[name]!r} != {want!r}')

    compare('header', HEADER, HEADER_SIZE, (d / 'header.bin').read_bytes())
    compare('value', VALUE, VALUE_SIZE, (d / 'value.bin').read_bytes())
    b = (d / 'block.bin').read_bytes()
    compare('block', BLOCK, BLOCK_SIZE, b)
    if len(b) == BLOCK_SIZE:
        n = b[REMARK_OFFSET]
        text = b[REMARK_OFFSET + 1:REMARK_OFFSET + 1 + n].decode('cp1252')
        if text != expected['remark']:
            errors.append(f'remark: {text!r}')
        if b[189:192] != b'\0\0\0':
            errors.append('padding not zero')
    s = (d / 'sms.bin').read_bytes()
    if s != struct.pack('<d', expected['sms_time']) + stream_string(expected['sms_text']):
        errors.append(f'sms: {s.hex()}')
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


# The 29 header strings in the order of a measurement file.
FILE_STRINGS = ['Soundkarte', 'Ort', 'Plz', 'LocationText', 'Adresse', 'Veranstaltung',
                'Veranstalter', 'Verantwortlicher', 'ZEITRAUM', 'Verordnung', 'KALTEXT',
                'textKorrIA', 'textKorrIC', 'textKorrIF', 'KORRE', 'KORRCALC', 'LimitText',
                'PAFIRMA', 'UNTERSCHREIB', 'PAKONTAKT', 'HINWEIS', 'PA', 'KORMAXPos', 'KORMESSPos',
                'myOwnName', 'COPYKALFROM', 'COPYKORFROM', 'COPYDATAFROM', 'KALOFF']


def write_vxm(d):
    """A measurement file whose header values all lie inside their valid ranges."""
    t0 = 46174.75  # 2026-06-01 18:00
    header = {
        'Version': 13, 'DataSize': 0, 'start': t0, 'GEWICHTUNG': 0x112, 'LIMITLEQ': 99,
        'LIMITPEAK': 135, 'STOP': t0 + 0.125, 'KALTIME': t0 - 0.5, 'kalVal': 93.8,
        'kalRefSpl': 94.0, 'offValNach': 93.9, 'offVRefSpl': 94.0, 'offValVor': 94.1,
        'offNRefSpl': 114.0, 'KALART': 3, 'korrTimeA': t0 - 0.25, 'korrTimeC': t0 - 0.24,
        'korrTimeZ': t0 - 0.23, 'offTimeVor': t0 - 0.1, 'offTimeNach': t0 + 0.13,
        'korrEMess': t0 - 0.2, 'korrA': -2.5, 'korrC': 1.25, 'KORRF': 0.75, 'KORRTYP': 2,
        'MAXVAL': 138.5, 'WARNPEAK': 133, 'WARNLEQ': 97, 'INTERVAL': 1, 'MODUSID': 5,
        'PRECISION': 1, 'LEQMaxVal': 101.25, 'LEQMaxTime': t0 + 0.01, 'PEAKMaxVal': 131.5,
        'PEAKMaxTime': t0 + 0.02, 'LEQKMaxVal': 104.75, 'LEQKMaxTime': t0 + 0.03,
        'GRANGE': 0x300 + 80, 'GTOP': 130, 'DAUERLEQ': 1800, 'DAUERLEQKURZ': 30,
        'PEAKWERTE': 6000, 'NumBlock': 2, 'NumWerte': 3, 'COPYSTATE': 1,
        'VXVERSION': (26 << 48) | (1 << 32) | (2 << 16) | 345, 'CalTimeVMic': t0 - 1.5,
        'CalValVMic': 92.5, 'LEQ120': 97.5, 'NachKomma': 1, 'MessDauerFree': 99,
        'LEQFull': 96.25, 'LimitLeqK': 102.0, 'ProtokollStatus': 37, 'NumSMS': 2,
        'KalGain': -200, 'statusInfo': 2, 'minSPLKorr': -55, 'options': 1, 'leqKWarn': 98,
    }
    strings = {name: f'{name}: Text ÄÖÜ äöü ß € {i}' for i, name in enumerate(FILE_STRINGS)}
    strings['HINWEIS'] = 'Zeile 1\r\nZeile 2'
    strings['myOwnName'] = '/home/user/Vexlo_2026/Messung.vxm'
    blocks = []
    for i in range(2):
        b = field_values(BLOCK, 300 + 20 * i)
        b['id'] = i
        blocks.append(b)
    values = []
    for i in range(3):
        v = field_values(VALUE, 400 + 10 * i)
        v['id'] = i
        values.append(v)
    messages = [(t0 + 0.001, 'Grenzwert überschritten'), (t0 + 0.002, 'Kalibrierung €')]

    out = bytearray(pack(HEADER, HEADER_SIZE, header))
    for name in FILE_STRINGS:
        out += stream_string(strings[name])
    for i, b in enumerate(blocks):
        rec = pack(BLOCK, BLOCK_SIZE, b)
        rec[REMARK_OFFSET] = 5
        rec[REMARK_OFFSET + 1:REMARK_OFFSET + 6] = f'Bl\xf6ck{i}'.encode('cp1252')[:5]
        out += rec
    for v in values:
        out += pack(VALUE, VALUE_SIZE, v)
    for when, text in messages:
        out += struct.pack('<d', when) + stream_string(text)
    out += struct.pack('<q', 255)
    (d / 'measurement.vxm').write_bytes(out)
    expected = {'header': header, 'strings': strings, 'blocks': blocks, 'values': values,
                'remarks': [f'Bl\xf6ck{i}'[:5] for i in range(2)],
                'messages': [{'time': t, 'text': x} for t, x in messages],
                'header_order': [name for _, _, name in HEADER],
                'value_order': [name for _, _, name in VALUE],
                'block_order': [name for _, _, name in BLOCK]}
    (d / 'measurement.json').write_text(json.dumps(expected, ensure_ascii=False), encoding='utf-8')


def cp1252_table():
    """The code page as Python's codec defines it; the five bytes it leaves undefined are left out."""
    table = {}
    for b in range(256):
        try:
            table[b] = ord(bytes([b]).decode('cp1252'))
        except UnicodeDecodeError:
            pass
    print(json.dumps(table))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'cp1252':
        cp1252_table()
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == 'header':
        b = Path(sys.argv[2]).read_bytes()
        for off, code, name in HEADER:
            print(f'{name}={struct.unpack_from("<" + code, b, off)[0]!r}')
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == 'vxm':
        write_vxm(Path(sys.argv[2]))
        sys.exit(0)
    if len(sys.argv) != 3 or sys.argv[1] not in ('write', 'check'):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    folder = Path(sys.argv[2])
    if sys.argv[1] == 'write':
        write(folder)
        sys.exit(0)
    sys.exit(check(folder))
