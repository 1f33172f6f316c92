#!/bin/sh
# Builds the Debian package from a copy of the sources, with debhelper, and
# leaves thornwhistle_VERSION_ARCH.deb in OUT. The copy keeps dpkg-buildpackage
# from writing beside the source tree. The changelog is made here from the
# project's one version.
#   make_deb.sh SOURCE_DIR OUT VERSION
set -eu
src=$1 out=$2 version=$3
tree=$out/thornwhistle-$version
rm -rf "$tree"
mkdir -p "$tree"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard) |
        (cd "$src" && xargs -0 cp --parents -t "$tree" 2>/dev/null || true)
else
    (cd "$src" && tar --exclude='./build*' --exclude=./.git -cf - .) | (cd "$tree" && tar -xf -)
fi
date=$(date -R -d @"${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || date +%s)}")
cat >"$tree/debian/changelog" <<EOT
thornwhistle ($version) unstable; urgency=medium

  * Release $version.

 -- Thornwhistle maintainers <maintainers@users.noreply.c-seed-d06467e9.example>  $date
EOT
(cd "$tree" && dpkg-buildpackage --build=binary --no-sign -j"$(nproc)") >"$out/build.log" 2>&1 ||
    { tail -n 30 "$out/build.log" >&2; echo "make_deb: the package build failed; see $out/build.log" >&2; exit 1; }
rm -rf "$tree"
deb=$(ls "$out"/thornwhistle_"$version"_*.deb)
echo "$deb"
