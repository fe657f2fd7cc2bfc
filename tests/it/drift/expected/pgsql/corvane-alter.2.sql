ALTER TABLE `drift_shop`.`public__events__auto_shard` ADD COLUMN `source` STRING NULL  COMMENT "" AFTER `kind`;
