# The shipped binaries, read with readelf, objdump and nm: no C++ runtime, image codec or zlib
# among the shared libraries they need, no glibc symbol above the floor, and the plug-ins'
# dynamic symbol tables hold their format's entry points alone. The tarball ships the same files.
#   CheckBinaries.sh <package args...> <glibc floor>
source "$(dirname "$0")/common.sh" "$@"
shift 4
floor=$1

root="$work/deb-root"
rm -rf "$root" "$work/tar-root"
mkdir -p "$root" "$work/tar-root"
dpkg-deb -x "$deb" "$root"
tar -xJf "$tarball" -C "$work/tar-root"
tar_root="$work/tar-root/$KELTO_TARBALL_NAME"

checked=0
while IFS= read -r -d '' file; do
    is_elf "$file" || continue
    checked=$((checked + 1))
    name=${file#"$root"}
    needed=$(readelf -dW "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    echo "$name needs: $(tr '\n' ' ' <<<"$needed")"
    banned=$(grep -E '^(libstdc\+\+|libgcc_s|libpng|libjpeg|libz)\.' <<<"$needed" || true)
    [ -z "$banned" ] || fail "$name needs $(tr '\n' ' ' <<<"$banned")"

    newest=$(objdump -T "$file" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
    echo "$name: newest glibc symbol version $newest"
    [ "$(printf '%s\n%s\n' "$newest" "$floor" | sort -V | tail -n 1)" = "$floor" ] ||
        fail "$name needs GLIBC_$newest, above the floor $floor"
done < <(find "$root" -type f -print0)
((checked >= ${#plugins[@]} + 1)) || fail "only $checked binaries found in the .deb"

for plugin in "${plugins[@]}"; do
    IFS='|' read -r folder bundle exports <<<"$plugin"
    installed="$root/usr/lib/$folder/$(basename "$bundle")"
    modules=()
    while IFS= read -r -d '' file; do
        is_elf "$file" && modules+=("$file")
    done < <(find "$installed" -type f -print0)
    [ "${#modules[@]}" = 1 ] || fail "$folder: expected one module in $installed, found ${#modules[@]}"
    for module in "${modules[@]}"; do
        actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
        expected=$(tr ',' '\n' <<<"$exports" | sort | tr '\n' ' ')
        echo "$folder exports: $actual"
        [ "$actual" = "$expected" ] || fail "$folder exports '$actual', expected only '$expected'"
    done
    diff -r "$installed" "$tar_root/lib/$folder/$(basename "$bundle")" >/dev/null ||
        fail "$folder: the tarball's bundle differs from the .deb's"
done
cmp -s "$root/usr/bin/$KELTO_APP_NAME" "$tar_root/bin/$KELTO_APP_NAME" ||
    fail "the tarball's application differs from the .deb's"
finish
