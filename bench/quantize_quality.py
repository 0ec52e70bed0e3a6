#!/usr/bin/env python3
"""Quality of mapping true colour onto the colour map: Celwright beside ImageMagick and Pillow.

Paints six deterministic 256 x 256 true-colour images (a sunset gradient, a shaded sphere,
coloured noise, flat UI art with text, a skin-like texture, a photograph-like scene), maps each
onto the same palette (entries 1 to 255 of resources/dflt.cmp) with
  - celwright-cli convert --quantize --dither none|fs|ordered (one call per mode, -j 1),
  - ImageMagick: convert IMAGE -dither None|FloydSteinberg -remap PALETTE.png,
  - Pillow: Image.quantize(palette=..., dither=NONE|FLOYDSTEINBERG),
and compares every result with its original by CIEDE2000: the mean and 95th percentile over
all pixels of the six images, the mean on the UI art alone, and the same after a Gaussian blur
of sigma 1.5 of both images (in linear light and in sRGB): what the eye sees of a dithered
texture at a distance. CPU time is the user + system time of the six images (the processes'
own for the two command-line tools, the call's own for Pillow). Lower is better everywhere.

Not a test. Installs what it needs (imagemagick, python3-pil, python3-numpy) with apt-get.
Usage: bench/quantize_quality.py [build/bin] [--per-image] [--pictures DIR]
  --pictures DIR   also writes the same crops through each method (the manual's pictures)
"""
import os
import pathlib
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
PACKAGES = ["imagemagick", "python3-pil", "python3-numpy"]


def ensure_tools():
    """Installs the Debian packages when missing and runs again under the system Python."""
    try:
        import numpy  # noqa: F401
        import PIL  # noqa: F401
        if shutil.which("convert-im6.q16") or shutil.which("/usr/bin/convert"):
            return
    except ImportError:
        pass
    if os.environ.get("QUANTIZE_BENCH_REEXEC"):
        sys.exit("numpy, Pillow or ImageMagick still missing after installing " + " ".join(PACKAGES))
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "install", "-y", "-q"] + PACKAGES, check=True,
                   stdout=subprocess.DEVNULL)
    os.environ["QUANTIZE_BENCH_REEXEC"] = "1"
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)


ensure_tools()

import numpy as np  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

SIZE = 256
MAGICK = shutil.which("convert-im6.q16") or "/usr/bin/convert"


# ---------------------------------------------------------------------------------------------
# The test images (sRGB floats 0..255, rounded at the end)

def grid():
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float64)
    return x / (SIZE - 1), y / (SIZE - 1)


def value_noise(rng, cells, octaves=4):
    """Smooth fractal noise 0..1 from bilinear interpolation of random lattices."""
    total = np.zeros((SIZE, SIZE))
    weight = 0.0
    amp = 1.0
    for o in range(octaves):
        n = cells * 2 ** o
        lattice = rng.random((n + 1, n + 1))
        t = np.linspace(0, n, SIZE, endpoint=False)
        i = t.astype(int)
        f = t - i
        f = f * f * (3 - 2 * f)
        a = lattice[i][:, i]
        b = lattice[i][:, i + 1]
        c = lattice[i + 1][:, i]
        d = lattice[i + 1][:, i + 1]
        fx, fy = f[None, :], f[:, None]
        total += amp * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy)
        weight += amp
        amp *= 0.5
    return total / weight


def finish(rgb):
    return np.clip(np.rint(rgb), 0, 255).astype(np.uint8)


def sunset():
    x, y = grid()
    stops = np.array([0.0, 0.35, 0.6, 0.8, 1.0])
    colours = np.array([[20, 24, 70], [90, 50, 120], [220, 90, 80], [250, 170, 70],
                        [255, 230, 150]], dtype=np.float64)
    t = np.clip(y + 0.08 * np.sin(x * 3.1), 0, 1)
    rgb = np.stack([np.interp(t, stops, colours[:, c]) for c in range(3)], axis=-1)
    glow = np.exp(-((x - 0.65) ** 2 + (y - 0.82) ** 2) / 0.02)[..., None]
    return finish(rgb * (1 - glow) + np.array([255, 245, 200]) * glow)


def sphere():
    x, y = grid()
    background = np.stack([40 + 60 * y, 45 + 60 * y, 60 + 70 * y], axis=-1)
    dx, dy = (x - 0.5) / 0.38, (y - 0.5) / 0.38
    inside = dx * dx + dy * dy < 1
    dz = np.sqrt(np.clip(1 - dx * dx - dy * dy, 0, 1))
    light = np.array([-0.5, -0.55, 0.67])
    light /= np.linalg.norm(light)
    d = np.clip(dx * light[0] + dy * light[1] + dz * light[2], 0, 1)
    shine = d ** 30
    red = np.stack([25 + 190 * d + 60 * shine, 4 + 30 * d + 120 * shine,
                    6 + 25 * d + 110 * shine], axis=-1)
    return finish(np.where(inside[..., None], red, background))


def noise():
    rng = np.random.default_rng(3)
    base = np.stack([value_noise(rng, 3, 2) for _ in range(3)], axis=-1) * 200 + 28
    return finish(base + rng.normal(0, 28, (SIZE, SIZE, 3)))


def ui_art():
    image = Image.new("RGB", (SIZE, SIZE), (96, 110, 130))
    draw = ImageDraw.Draw(image)
    for row in range(24):  # a title bar in two flat shades
        draw.line([(0, row), (SIZE, row)], fill=(52, 84, 140) if row < 12 else (60, 94, 152))
    draw.text((8, 6), "Celwright - Textures", fill=(255, 255, 255), font=ImageFont.load_default())
    draw.rectangle([10, 34, 246, 120], fill=(200, 205, 215), outline=(70, 76, 90))
    for n, label in enumerate(["Open", "Save", "Cancel"]):
        left = 20 + n * 74
        draw.rectangle([left, 92, left + 64, 112], fill=(225, 228, 235), outline=(120, 126, 140))
        draw.text((left + 12, 97), label, fill=(20, 20, 28), font=ImageFont.load_default())
    draw.text((18, 42), "Level 1 of 4: 64 x 64", fill=(30, 34, 44), font=ImageFont.load_default())
    draw.text((18, 58), "Colour map: dflt.cmp", fill=(160, 40, 40), font=ImageFont.load_default())
    palette = [(230, 80, 60), (240, 180, 40), (80, 170, 90), (60, 140, 210), (150, 90, 190),
               (128, 128, 128), (245, 245, 245), (30, 30, 30)]
    for n, colour in enumerate(palette):
        draw.rectangle([12 + n * 29, 132, 36 + n * 29, 156], fill=colour, outline=(40, 40, 40))
    draw.rectangle([10, 168, 246, 246], fill=(236, 238, 242), outline=(90, 96, 110))
    for n in range(4):
        draw.text((18, 174 + n * 17), f"item_{n:02d}.mat  {64 >> n} x {64 >> n}",
                  fill=(40, 44, 56) if n != 1 else (255, 255, 255), font=ImageFont.load_default())
        if n == 1:
            draw.rectangle([12, 172 + n * 17, 244, 186 + n * 17], outline=(48, 100, 190))
    return np.asarray(image, dtype=np.uint8).copy()


def skin():
    rng = np.random.default_rng(5)
    broad = value_noise(rng, 2, 3)[..., None]
    fine = value_noise(rng, 32, 2)[..., None]
    light = np.array([224, 172, 140])
    dark = np.array([150, 96, 72])
    rgb = dark + (light - dark) * (0.25 + 0.7 * broad)
    rgb = rgb * (0.92 + 0.16 * fine) + rng.normal(0, 3, (SIZE, SIZE, 1))
    spots = value_noise(rng, 20, 1) > 0.82
    rgb[spots] = rgb[spots] * np.array([0.82, 0.72, 0.68])
    return finish(rgb)


def scene():
    rng = np.random.default_rng(7)
    x, y = grid()
    sky = np.stack([110 + 100 * y, 150 + 70 * y, 220 - 20 * y], axis=-1)
    ridge = 0.42 + 0.12 * value_noise(rng, 3, 4)[0]  # one row as a skyline
    hills = 0.62 + 0.05 * np.sin(x[0] * 9.0)
    rock = value_noise(rng, 8, 4)[..., None]
    grass = value_noise(rng, 24, 3)[..., None]
    mountain = np.array([95, 100, 115]) * (0.6 + 0.7 * rock)
    field = np.array([70, 120, 45]) * (0.65 + 0.6 * grass) + np.array([30, 20, 0]) * y[..., None]
    rgb = np.where((y > ridge[None, :])[..., None], mountain, sky)
    rgb = np.where((y > hills[None, :])[..., None], field, rgb)
    snow = (y > ridge[None, :]) & (y < ridge[None, :] + 0.04) & (rock[..., 0] > 0.45)
    rgb[snow] = np.array([235, 238, 245])
    trunk = (np.abs(x - 0.78) < 0.012) & (y > 0.55) & (y < 0.8)
    crown = (x - 0.78) ** 2 + (y - 0.5) ** 2 < 0.012
    rgb[trunk] = np.array([80, 55, 35])
    rgb[crown] = (np.array([40, 90, 35]) * (0.6 + 0.8 * grass))[crown]
    return finish(rgb)


IMAGES = [("sunset", sunset), ("sphere", sphere), ("noise", noise), ("ui", ui_art),
          ("skin", skin), ("scene", scene)]


# ---------------------------------------------------------------------------------------------
# Colour difference

def srgb_to_linear(v):
    v = np.asarray(v, dtype=np.float64) / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(v):
    v = np.clip(v, 0, 1)
    return 255.0 * np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)


def lab_from_linear(lin):
    m = np.array([[0.4124564, 0.3575761, 0.1804375], [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = lin @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > 216 / 24389, np.cbrt(xyz), (24389 / 27 * xyz + 16) / 116)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]),
                     200 * (f[..., 1] - f[..., 2])], axis=-1)


def ciede2000(lab1, lab2):
    L1, a1, b1 = lab1[..., 0], lab1[..., 1], lab1[..., 2]
    L2, a2, b2 = lab2[..., 0], lab2[..., 1], lab2[..., 2]
    c_mean = (np.hypot(a1, b1) + np.hypot(a2, b2)) / 2
    g = 0.5 * (1 - np.sqrt(c_mean ** 7 / (c_mean ** 7 + 25.0 ** 7)))
    a1p, a2p = a1 * (1 + g), a2 * (1 + g)
    c1p, c2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dLp = L2 - L1
    dCp = c2p - c1p
    dh = h2p - h1p
    dh = np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh))
    dh = np.where(c1p * c2p == 0, 0, dh)
    dHp = 2 * np.sqrt(c1p * c2p) * np.sin(np.radians(dh) / 2)
    Lp = (L1 + L2) / 2
    Cp = (c1p + c2p) / 2
    hsum = h1p + h2p
    hp = np.where(np.abs(h1p - h2p) > 180, np.where(hsum < 360, hsum + 360, hsum - 360), hsum) / 2
    hp = np.where(c1p * c2p == 0, hsum, hp)
    t = (1 - 0.17 * np.cos(np.radians(hp - 30)) + 0.24 * np.cos(np.radians(2 * hp))
         + 0.32 * np.cos(np.radians(3 * hp + 6)) - 0.20 * np.cos(np.radians(4 * hp - 63)))
    d_theta = 30 * np.exp(-(((hp - 275) / 25) ** 2))
    rc = 2 * np.sqrt(Cp ** 7 / (Cp ** 7 + 25.0 ** 7))
    sl = 1 + 0.015 * (Lp - 50) ** 2 / np.sqrt(20 + (Lp - 50) ** 2)
    sc = 1 + 0.045 * Cp
    sh = 1 + 0.015 * Cp * t
    rt = -np.sin(np.radians(2 * d_theta)) * rc
    return np.sqrt((dLp / sl) ** 2 + (dCp / sc) ** 2 + (dHp / sh) ** 2
                   + rt * (dCp / sc) * (dHp / sh))


def blur(image, sigma=1.5):
    """Separable Gaussian, edges mirrored."""
    radius = int(np.ceil(3 * sigma))
    k = np.exp(-np.arange(-radius, radius + 1) ** 2 / (2 * sigma * sigma))
    k /= k.sum()
    out = image
    for axis in (0, 1):
        padded = np.pad(out, [(radius, radius) if a == axis else (0, 0) for a in range(3)],
                        mode="reflect")
        acc = np.zeros_like(out)
        for i, w in enumerate(k):
            acc += w * np.take(padded, range(i, i + out.shape[axis]), axis=axis)
        out = acc
    return out


def differences(original, result):
    """Per-pixel CIEDE2000: plain, blurred in linear light, blurred in sRGB."""
    lin_o, lin_r = srgb_to_linear(original), srgb_to_linear(result)
    plain = ciede2000(lab_from_linear(lin_o), lab_from_linear(lin_r))
    blur_lin = ciede2000(lab_from_linear(blur(lin_o)), lab_from_linear(blur(lin_r)))
    srgb_o = srgb_to_linear(blur(original.astype(np.float64)))
    srgb_r = srgb_to_linear(blur(result.astype(np.float64)))
    blur_srgb = ciede2000(lab_from_linear(srgb_o), lab_from_linear(srgb_r))
    return plain, blur_lin, blur_srgb


# ---------------------------------------------------------------------------------------------
# The methods

def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def read_palette():
    data = (ROOT / "resources" / "dflt.cmp").read_bytes()
    return np.frombuffer(data[64:64 + 768], dtype=np.uint8).reshape(256, 3)


def run_celwright(cli, work, names, mode):
    dest = work / f"celwright-{mode}"
    before = child_cpu()
    subprocess.run([str(cli), "convert", "--quantize", "--dither", mode, "-j", "1", "--quiet",
                    "--palette", str(ROOT / "resources" / "dflt.cmp"), "--keep-indexed",
                    "--dest", str(dest)] + [str(work / f"{n}.png") for n in names],
                   check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    cpu = child_cpu() - before
    return {n: Image.open(dest / f"{n}-indexed.png") for n in names}, cpu


def run_magick(work, names, mode):
    out = {}
    before = child_cpu()
    for n in names:
        target = work / f"magick-{mode}-{n}.png"
        subprocess.run([MAGICK, str(work / f"{n}.png"), "-dither",
                        "FloydSteinberg" if mode == "fs" else "None", "-remap",
                        str(work / "palette.png"), str(target)], check=True)
        out[n] = target
    cpu = child_cpu() - before
    return {n: Image.open(p) for n, p in out.items()}, cpu


def run_pillow(work, names, mode, palette):
    entries = palette[1:]
    flat = np.concatenate([entries, entries[:1]]).astype(np.uint8).tobytes()  # 256: 1 repeated
    holder = Image.new("P", (1, 1))
    holder.putpalette(flat)
    dither = Image.Dither.FLOYDSTEINBERG if mode == "fs" else Image.Dither.NONE
    out = {}
    cpu = 0.0
    for n in names:
        image = Image.open(work / f"{n}.png").convert("RGB")
        start = time.process_time()
        out[n] = image.quantize(palette=holder, dither=dither)
        cpu += time.process_time() - start
    return out, cpu


def as_rgb(image):
    return np.asarray(image.convert("RGB"), dtype=np.uint8)


def on_palette(rgb, palette):
    """True when every pixel is one of entries 1..255: no method may invent colours."""
    allowed = {tuple(c) for c in palette[1:].tolist()}
    colours = np.unique(rgb.reshape(-1, 3), axis=0)
    return all(tuple(c) in allowed for c in colours.tolist())


# ---------------------------------------------------------------------------------------------

COLUMNS = ["mean", "p95", "UI mean", "blur lin mean", "blur lin p95", "blur sRGB mean",
           "blur sRGB p95", "CPU s"]


def figures(originals, results):
    plain, blin, bsrgb = [], [], []
    ui = None
    for name, original in originals.items():
        p, bl, bs = differences(original, as_rgb(results[name]))
        plain.append(p.ravel())
        blin.append(bl.ravel())
        bsrgb.append(bs.ravel())
        if name == "ui":
            ui = p.mean()
    plain, blin, bsrgb = (np.concatenate(v) for v in (plain, blin, bsrgb))
    return [plain.mean(), np.percentile(plain, 95), ui, blin.mean(), np.percentile(blin, 95),
            bsrgb.mean(), np.percentile(bsrgb, 95)]


def print_table(rows):
    width = max(len(r[0]) for r in rows) + 2
    print("".ljust(width) + "".join(c.rjust(15) for c in COLUMNS))
    for label, values in rows:
        print(label.ljust(width) + "".join(
            ("" if v is None else f"{v:.2f}" if i < 7 else f"{v:.3f}").rjust(15)
            for i, v in enumerate(values)))


def write_pictures(folder, originals, results):
    """The same crops through each method, enlarged 3 x without smoothing."""
    folder.mkdir(parents=True, exist_ok=True)
    crops = {"sphere": (150, 140, 214, 204), "ui": (0, 0, 64, 64), "sunset": (120, 150, 184, 214)}
    for name, box in crops.items():
        def save(image, label):
            crop = image.convert("RGB").crop(box)
            crop.resize((crop.width * 3, crop.height * 3), Image.NEAREST).save(
                folder / f"{name}-{label}.png", optimize=True)
        save(Image.fromarray(originals[name]), "original")
        for label, per_image in results.items():
            save(per_image[name], label)


def main():
    args = sys.argv[1:]
    per_image = "--per-image" in args
    pictures = None
    if "--pictures" in args:
        pictures = pathlib.Path(args[args.index("--pictures") + 1]).resolve()
        del args[args.index("--pictures"):args.index("--pictures") + 2]
    args = [a for a in args if not a.startswith("--")]
    cli = pathlib.Path(args[0] if args else ROOT / "build" / "bin").resolve() / "celwright-cli"
    if not cli.exists():
        sys.exit(f"{cli} is missing: build celwright-cli first")
    palette = read_palette()
    names = [n for n, _ in IMAGES]
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        os.environ["XDG_CONFIG_HOME"] = str(work / "config")
        originals = {}
        for name, paint in IMAGES:
            originals[name] = paint()
            Image.fromarray(originals[name]).save(work / f"{name}.png")
        Image.fromarray(palette[1:].reshape(1, 255, 3)).save(work / "palette.png")
        results = {}
        cpu = {}
        for mode in ("none", "fs"):
            results[f"celwright-{mode}"], cpu[f"celwright-{mode}"] = run_celwright(
                cli, work, names, mode)
            results[f"magick-{mode}"], cpu[f"magick-{mode}"] = run_magick(work, names, mode)
            results[f"pillow-{mode}"], cpu[f"pillow-{mode}"] = run_pillow(work, names, mode,
                                                                          palette)
        results["celwright-ordered"], cpu["celwright-ordered"] = run_celwright(
            cli, work, names, "ordered")
        for key, per_image_results in results.items():
            for name, image in per_image_results.items():
                if not on_palette(as_rgb(image), palette):
                    print(f"warning: {key} gave {name} colours outside entries 1..255")
        labels = {"celwright": "Celwright", "magick": "ImageMagick", "pillow": "Pillow"}
        rows = []
        verdicts = []
        for mode, title in (("none", "no dithering"), ("fs", "Floyd-Steinberg")):
            values = {}
            for tool in ("celwright", "magick", "pillow"):
                key = f"{tool}-{mode}"
                values[tool] = figures(originals, results[key]) + [cpu[key]]
                rows.append((f"{labels[tool]}, {title}", values[tool]))
            best = [min(a, b) for a, b in zip(values["magick"][:7], values["pillow"][:7])] + [None]
            rows.append((f"best of ImageMagick / Pillow, {title}", best))
            worse = [c for c, ours, other in zip(COLUMNS[:7], values["celwright"], best)
                     if ours > other + 0.005]
            verdicts.append(f"{title}: " + ("Celwright at least as good on every column" if not worse
                                            else "Celwright behind on " + ", ".join(worse)))
        rows.append(("Celwright, ordered",
                     figures(originals, results["celwright-ordered"]) + [cpu["celwright-ordered"]]))
        print(f"CIEDE2000 over six {SIZE} x {SIZE} images onto entries 1..255 of dflt.cmp "
              "(lower is better)")
        print_table(rows)
        for verdict in verdicts:
            print(verdict)
        ratio = cpu["magick-fs"] / max(cpu["celwright-fs"], 1e-9)
        print(f"CPU: ImageMagick with dithering / Celwright with dithering = {ratio:.1f} x")
        if per_image:
            for name in names:
                print(f"\n{name}")
                print_table([(key, figures({name: originals[name]}, {name: r[name]}) + [None])
                             for key, r in results.items()])
        if pictures:
            write_pictures(pictures, originals, results)
            print(f"pictures written to {pictures}")


if __name__ == "__main__":
    main()
